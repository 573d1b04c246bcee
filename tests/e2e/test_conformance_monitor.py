"""Conformance rows played again against the monitor in a terminal: each
fault shows the loss and the monitor dials again two seconds later; a
stalled handshake shows the dial error and waits."""

import time
import unittest

from conformance import BOMB, MASK, in_parallel
from peers.frames import PING, RSV1, TEXT, Server, close_frame, frame
from test_monitor import Monitor, pool, status_line


def monitor_row(case):
    """Plays case's first connection against the monitor; every later
    connection gets a pool event and is held. Returns what was seen."""
    what, first, deflate_, expect = case
    seen = {}
    # The flood's server never reads: it could not see the pongs.
    reads = (lambda n: n > 0) if "never reads" in what else True
    with Server(lambda n: first if n == 0 else [frame(TEXT, pool("R.R")), ("hold", 60)], deflate=deflate_,
                read=reads) as server, \
            Monitor(110, 24) as term:
        term.start("-url", server.url())
        try:
            if expect == "reconnect":
                text = term.wait_for("error: disconnected, reconnecting...", timeout=30)
                seen["status"] = status_line(text)
                shown = time.monotonic()
                seen["second"] = server.wait_sessions(2, 10)
                seen["delay"] = time.monotonic() - shown
                text = term.wait_for(r"  connected  up .* events 2 ", timeout=15)
                seen["reconnected"] = True
            else:
                text = term.wait_for("error: failed to WebSocket dial", timeout=30)
                seen["status"] = status_line(text)
                seen["waits"] = term.holds(lambda s: "failed to WebSocket dial" in s, 3)
                seen["sessions"] = len(server.sessions)
            seen["close"] = server.sessions[0].close if server.sessions else None
            term.keys("q")
            term.ended(0)
            seen["ended"] = True
        except AssertionError as e:
            seen["failure"] = str(e)
    return seen


class MonitorCycle(unittest.TestCase):
    def test_faults_reconnect_two_seconds_later_and_dial_errors_wait(self):
        pre = [frame(TEXT, pool("A.A"))]
        cases = [
            ("masked frame", pre + [frame(TEXT, b"{}", mask=MASK), ("await_close", 10), close_frame(), ("hold", 30)],
             False, "reconnect"),
            ("deflate bomb", pre + [frame(TEXT, BOMB, rsv=RSV1), ("await_close", 10), close_frame(), ("hold", 30)],
             True, "reconnect"),
            ("close code 1005", pre + [close_frame(1005), ("await_close", 10), ("fin",)], False, "reconnect"),
            ("empty close", pre + [close_frame(), ("await_close", 10), ("fin",)], False, "reconnect"),
            ("reset without a close", pre + [("sleep", 0.5), ("reset",)], False, "reconnect"),
            ("ping flood that never reads", pre + [("flood", frame(PING, b"f" * 125), 40)], False, "reconnect"),
        ]
        results = in_parallel(monitor_row, cases, workers=3)
        expected_close = {"masked frame": 1002, "deflate bomb": 1009, "close code 1005": 1002,
                          "empty close": None, "reset without a close": "none"}
        for (what, _, _, _), seen in zip(cases, results):
            with self.subTest(what):
                self.assertNotIn("failure", seen)
                self.assertEqual(seen["status"], "  MOSSGrove  error: disconnected, reconnecting...")
                self.assertTrue(seen["second"], "a second connection")
                self.assertGreater(seen["delay"], 1.0, "about two seconds after the loss was shown")
                self.assertLess(seen["delay"], 6)
                self.assertTrue(seen["ended"])
                want = expected_close.get(what, "any")
                if want == "none":
                    self.assertIsNone(seen["close"])
                elif want is None:
                    self.assertEqual(seen["close"], (None, b""))
                elif want != "any":
                    self.assertEqual(seen["close"][0], want)

    def test_a_stalled_handshake_shows_the_dial_error_and_waits(self):
        with Server([], handshake=b"HTTP/1.1 101 Switching Protocols\r\n") as server, Monitor(160, 24) as term:
            term.start("-url", server.url())
            began = time.monotonic()
            text = term.wait_for("error: failed to WebSocket dial", timeout=30)
            self.assertGreater(time.monotonic() - began, 8)
            self.assertRegex(status_line(text), r"^  MOSSGrove  error: failed to WebSocket dial: failed to send "
                                                r"handshake request: ")
            self.assertTrue(term.holds(lambda s: "failed to WebSocket dial" in s, 3))
            self.assertEqual(len(server.sessions), 1, "no retry on its own")
            term.keys("q")
            term.ended(0)


if __name__ == "__main__":
    unittest.main()
