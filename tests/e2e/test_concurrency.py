"""The monitor's threads under pressure: connects that overlap, readers
cancelled mid-stream, quit while a dial waits, a fast feed that keeps
dropping. Run against every build; under the thread sanitizer's build a data
race ends the program with status 66, which the checks see."""

import os
import time
import unittest

from peers.feed import FeedServer, envelope
from peers.raw import RawServer
from test_monitor import Monitor, pool

# A race report ends the program at once with its own status.
SANITIZERS = {"TSAN_OPTIONS": "halt_on_error=1 exitcode=66 " + os.environ.get("TSAN_OPTIONS", "")}


class Pressure(unittest.TestCase):
    def test_z_many_times_a_second_while_events_stream(self):
        stream = [pool(f"Z{i % 50}.Z") for i in range(3000)] + [("hold",)]
        with FeedServer(lambda n: stream) as server, Monitor(100, 30, SANITIZERS) as term:
            term.start("-url", server.url())
            term.wait_for(r"connected  up ")
            for _ in range(40):
                term.keys("z")
                time.sleep(0.02)
            # Forty connects, each cancelling the ones before: exactly one
            # connection is left, with the offer of an even number of toggles.
            term.wait_for(lambda s: s.split("\n")[4].startswith("  MOSSGrove  connected"),
                          what="a connection up")
            deadline = time.time() + 20
            while len(server.paths) - len(server.close_codes) != 1 and time.time() < deadline:
                time.sleep(0.1)
            self.assertEqual(len(server.paths) - len(server.close_codes), 1)
            self.assertLessEqual(len(server.paths), 41)
            # The one still open: a dial cancelled by a later z may still
            # reach the server after the last one did.
            (last,) = server.open
            self.assertIn("permessage-deflate", server.headers[last].get("Sec-WebSocket-Extensions", ""))
            term.keys("q")
            term.ended(0)

    def test_quit_while_dials_wait(self):
        with RawServer(lambda request: None) as server:  # accepts, never answers
            for keys in (["q"], ["z", "z", "z", "C-c"]):
                with self.subTest(keys=keys), Monitor(80, 24, SANITIZERS) as term:
                    term.start("-url", server.url())
                    term.wait_for("connecting")
                    for k in keys:
                        term.keys(k)
                    term.ended(0)

    def test_a_fast_feed_that_keeps_dropping(self):
        def script(n):
            return [pool(f"D{n}.D") for _ in range(500)] + ([("drop",)] if n < 3 else [("hold",)])
        with FeedServer(script) as server, Monitor(100, 30, SANITIZERS) as term:
            term.start("-url", server.url())
            term.wait_for("events 2000 ", timeout=60)
            self.assertEqual(len(server.paths), 4)
            term.keys("q")
            term.ended(0)


if __name__ == "__main__":
    unittest.main()
