"""Conformance: a server that pings without end and never reads, until the
client's write limit gives up on the pong."""

import unittest

from conformance import BEFORE, run_raw
from peers.frames import PING, Server, frame


class PingFlood(unittest.TestCase):
    def test_a_server_that_pings_and_never_reads(self):
        # Every ping wants a pong; once the server's buffers are full the
        # pong cannot be written and the client gives up on its 5 s write
        # limit instead of queueing pongs without bound or blocking forever.
        script = [BEFORE, ("flood", frame(PING, b"f" * 125), 60)]
        with Server(script, read=False) as server:
            got = run_raw(server, timeout=60)
        self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
        self.assertLess(got.elapsed, 45)
        self.assertLess(got.rss_kb, 64 * 1024, f"peak resident memory {got.rss_kb} KiB")


if __name__ == "__main__":
    unittest.main()
