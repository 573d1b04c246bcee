"""Conformance: a server that stalls, after the handshake or inside it, or
never answers the client's close. Each row waits on the program's own
timers or on a signal sent seconds later."""

import unittest

from conformance import BEFORE, FATAL, MASK, in_parallel, run_raw
from peers.frames import PING, RSV1, TEXT, Server, deflate, frame


class Stalls(unittest.TestCase):
    def test_a_stall_after_the_handshake_is_a_quiet_feed(self):
        # There is no idle time-out: the program waits until a signal, then
        # hangs up at once without a close frame.
        rows = [
            ("inside a frame header", [BEFORE, frame(TEXT, b"x" * 300)[:3]]),
            ("after a frame header", [BEFORE, frame(TEXT, b"x" * 300)[:4]]),
            ("inside a payload", [BEFORE, frame(TEXT, b"x" * 300)[:150]]),
            ("inside a compressed payload", [BEFORE, frame(TEXT, deflate(b"x" * 3000), rsv=RSV1)[:12]]),
            ("inside a fragmented message", [BEFORE, frame(TEXT, b"{", fin=False)]),
            ("inside a ping", [BEFORE, frame(PING, b"p" * 100)[:40]]),
        ]

        def one(r):
            with Server(r[1] + [("hold", 30)], deflate="compressed" in r[0]) as server:
                return run_raw(server, timeout=30, signal_after=3)

        for (what, _), got in zip(rows, in_parallel(one, rows)):
            with self.subTest(what):
                self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
                self.assertGreater(got.elapsed, 2.5, "nothing ended it before the signal")
                self.assertLess(got.elapsed, 10, "the signal ends it at once")
                self.assertIsNone(got.session.close)

    def test_a_stall_in_the_handshake_fails_the_dial_at_its_deadline(self):
        rows = [
            ("no answer at all", b"", "ws"),
            ("half a status line", b"HTTP/1.1 10", "ws"),
            ("headers without the blank line", b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n", "ws"),
            ("a redirect's head that never ends", b"HTTP/1.1 302 Found\r\nLocation: /x\r\n", "ws"),
        ]

        def one(r):
            with Server([], handshake=r[1]) as server:
                return run_raw(server, timeout=40, url=server.url(r[2]))

        def tls_silent(_):
            # Accepts TCP and never speaks TLS: the hello is never answered.
            with Server([], handshake=b"") as server:
                return run_raw(server, timeout=40, url=server.url("wss"))

        results = in_parallel(lambda r: tls_silent(r) if r is None else one(r), rows + [None], workers=5)
        for r, got in zip(rows + [None], results):
            with self.subTest(r[0] if r else "a TLS server that never answers the hello"):
                self.assertEqual((got.status, got.lines), (1, []))
                self.assertRegex(got.err, FATAL + "failed to send handshake request: .*\n$")
                self.assertGreater(got.elapsed, 9, "the deadline is 10 s")
                self.assertLess(got.elapsed, 20, "and no longer")

    def test_a_server_that_never_answers_the_clients_close(self):
        # After a fault the client waits 5 s for the server's close, no more.
        script = [BEFORE, frame(TEXT, b"{}", mask=MASK), ("hold", 40)]
        with Server(script) as server:
            got = run_raw(server, timeout=40)
        self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
        self.assertEqual(got.session.close[0], 1002)
        self.assertGreater(got.elapsed, 4)
        self.assertLess(got.elapsed, 15)


if __name__ == "__main__":
    unittest.main()
