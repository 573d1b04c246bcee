"""The monitor in a real terminal: tmux runs the real binary from a shell, at
a fixed size, against a scripted feed the test controls, and reads the
screen as a person would see it."""

import os
import random
import re
import signal
import time
import unittest

from peers import frames
from peers.feed import FeedServer, envelope
from peers.raw import RawServer
from program import BIN
from tmux import Terminal, Timeout

BANNER = "   _____  _    ___  _  _ ___ _"
HINT = "  ?:help  /:filter  p:pause  c:clear  j/k:scroll  enter:detail  q:quit"
CLOCK = r"\d\d:\d\d:\d\d"


def pool(asset):
    return envelope("pools", "update", {"asset": asset, "balance_rune": "100000000", "balance_asset": "200000000",
                                        "status": "Available"})


SWAP = envelope("swaps", "new", {"tx_id": "9F3A1C2B77D0", "source_asset": "BTC.BTC", "target_asset": "ETH.ETH",
                                 "last_height": 4242, "deposit": "50000000"})


class Monitor(Terminal):
    """A terminal whose shell has marked its screen and saved its modes, so
    that what the program gives back can be compared. The program's exit
    status goes to a file, not to the screen: after a resize on the
    alternate screen tmux can carry text over to the shell's screen, and a
    line the shell prints there may end up joined to the one before."""

    def __init__(self, width=100, height=40, env=None):
        # List rows are cut at the width in bytes, colour sequences included:
        # without colour what is cut is what shows.
        super().__init__(width, height, dict({"NO_COLOR": "1"}, **(env or {})))
        self.status = os.path.join(self.dir, "status")
        self.run(f"stty -g > {self.dir}/modes.before; echo SHELL-WAS-HERE")
        self.wait_for("^SHELL-WAS-HERE$")

    def start(self, *args):
        self._forget_status()
        self.run(" ".join([BIN] + [f"'{a}'" for a in args]) + f"; echo $? > {self.status}")
        self.wait_for(lambda s: "SHELL-WAS-HERE" not in s, what="the alternate screen")
        return self.child_pid()

    def keep_status(self):
        """Has the shell keep the status of its last command (fg, say) for
        ended()."""
        self._forget_status()
        self.run(f"echo $? > {self.status}")

    def has_ended(self):
        """True once the shell has kept an exit status."""
        return os.path.exists(self.status)

    def ended(self, status, timeout=15):
        """Waits for the program's exit status; checks the screen and the
        modes came back. Returns the screen as the shell left it, with all
        the program wrote."""
        got = self._exit_status(timeout)
        assert got == status, f"exit status {got}, not {status}; the screen:\n{self.screen()}"
        # What the shell prints now comes after all the program wrote: once
        # it shows, so does everything before it. printf puts the mark
        # together, so that the command line itself never shows it.
        self.run(f"stty -g > {self.dir}/modes.after; printf '%s-%s\\n' MODES SAVED")
        text = self.wait_for(lambda s: "MODES-SAVED" in s, what="the modes saved")
        assert "SHELL-WAS-HERE" in text, text
        with open(f"{self.dir}/modes.before") as a, open(f"{self.dir}/modes.after") as b:
            assert a.read() == b.read(), "terminal modes differ after the program"
        return text

    def _forget_status(self):
        if os.path.exists(self.status):
            os.remove(self.status)

    def _exit_status(self, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.status):
                with open(self.status) as f:
                    text = f.read()
                if text.endswith("\n"):  # written whole
                    return int(text)
            time.sleep(0.05)
        raise Timeout(f"the program did not end within {timeout}s; the screen:\n{self.screen()}")


def status_line(text):
    return text.split("\n")[4]


def footer(text):
    rows = text.split("\n")
    for row in reversed(rows):
        if row.startswith("  showing") or row.startswith("  error:"):
            return row
    return ""


class Screen(unittest.TestCase):
    def test_status_counters_list_and_footer(self):
        script = [SWAP, pool("BTC.BTC"), pool("ETH.ETH"), envelope("pools", "heartbeat"),
                  envelope("mimir", "set", {"key": "HALTTRADING", "value": 0}), ("hold",)]
        with FeedServer(script) as server, Monitor(100, 30) as term:
            term.start("-url", server.url())
            text = term.wait_for(r"events 5 ")
            rows = text.split("\n")
            self.assertEqual(rows[0], BANNER)
            self.assertRegex(rows[4], r"^  MOSSGrove  connected  up \d+s  events 5  rate \d+\.\d/s  block 4242$")
            self.assertEqual(rows[5], "  a:all  1:swaps(1)  2:pools(3)  3:inbound(0)  4:mempool(0)  5:mimir(1)")
            self.assertEqual(rows[6], HINT)
            self.assertEqual(rows[7], "─" * 100)
            # 30 rows: 17 list rows, filled from the top, oldest first.
            listed = rows[8:25]
            self.assertRegex(listed[0], CLOCK + r" swaps    new       9F3A1C2B  BTC -> ETH")
            self.assertRegex(listed[1], CLOCK + r" pools    update    BTC\.BTC ")
            self.assertRegex(listed[3], CLOCK + r" mimir    set       HALTTRADING")
            self.assertEqual(listed[4:], [""] * 13)
            self.assertEqual(rows[25], "─" * 100)
            self.assertEqual(rows[26], "  showing 4  noise:hidden  deflate:on")
            # The uptime moves with the tick.
            term.wait_for(lambda s: re.search(r"up [2-9]s", status_line(s)), what="the uptime to move")
            self.assertEqual(server.paths, ["/tarnel?channels=swaps,pools,inbound,mempool,mimir"])
            term.keys("q")
            term.ended(0)

    def test_a_resize_redraws_at_the_new_size(self):
        script = [pool(f"P{i}.P{i}") for i in range(60)] + [("hold",)]
        with FeedServer(script) as server, Monitor(100, 40) as term:
            term.start("-url", server.url())
            text = term.wait_for("showing 60")
            self.assertRegex(text.split("\n")[8], CLOCK + r" pools    update    P33\.P33 ")  # 27 rows: the newest
            term.resize(60, 20)
            text = term.wait_for(lambda s: s.split("\n")[7] == "─" * 60, what="a separator of 60")
            rows = text.split("\n")
            self.assertEqual(len(rows), 17, "height - 3 lines")
            self.assertRegex(rows[8], CLOCK + r" pools    update    P53\.P53 ")  # 7 rows
            self.assertRegex(rows[14], CLOCK + r" pools    update    P59\.P59 ")
            self.assertTrue(all(len(r) <= 60 for r in rows))
            term.keys("C-c")
            term.ended(0)

    def test_connecting_until_the_handshake_is_answered(self):
        with RawServer(lambda request: None) as server, Monitor(80, 24) as term:  # never answers
            term.start("-url", server.url())
            text = term.wait_for("connecting")
            self.assertEqual(status_line(text), "  MOSSGrove  connecting...")
            self.assertEqual(footer(text), "  showing 0  noise:hidden  deflate:on")
            term.keys("q")  # quits while the dial is pending
            term.ended(0)


class ConnectionCycle(unittest.TestCase):
    def test_a_dropped_connection_comes_back_two_seconds_later(self):
        def script(n):
            if n == 0:
                return [pool("A.A"), ("sleep", 0.3), ("drop",)]
            return [pool("B.B"), ("hold",)]
        with FeedServer(script) as server, Monitor(100, 30) as term:
            term.start("-url", server.url(), "-channels", "pools,mimir")
            text = term.wait_for("error: disconnected, reconnecting...")
            self.assertEqual(status_line(text), "  MOSSGrove  error: disconnected, reconnecting...")
            self.assertTrue(footer(text).startswith("  error: disconnected, reconnecting...  showing 1"))
            dropped = time.time()
            text = term.wait_for(r"connected  up .* events 2 ")
            self.assertGreater(time.time() - dropped, 1.5)
            self.assertNotIn("error:", footer(text))
            self.assertEqual(server.paths, ["/tarnel?channels=pools,mimir"] * 2)
            term.keys("q")
            term.ended(0)

    def test_a_failed_dial_stays_until_z(self):
        with RawServer(lambda r: b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", hang_up=True) as server, \
                Monitor(160, 30) as term:
            term.start("-url", server.url())
            text = term.wait_for("error: failed to WebSocket dial")
            self.assertEqual(status_line(text), "  MOSSGrove  error: failed to WebSocket dial: expected handshake "
                             "response status code 101 but got 503")
            self.assertTrue(term.holds(lambda s: "got 503" in s, 3))
            self.assertEqual(len(server.requests), 1, "no retry on its own")
            self.assertIn(b"permessage-deflate", server.requests[0])
            term.keys("z")
            deadline = time.time() + 10
            while len(server.requests) < 2 and time.time() < deadline:
                time.sleep(0.05)
            self.assertEqual(len(server.requests), 2)
            self.assertNotIn(b"permessage-deflate", server.requests[1], "z turned compression off")
            term.wait_for("deflate:off")
            term.keys("q")
            term.ended(0)

    def test_z_while_connected_replaces_the_connection_without_a_close_frame(self):
        with FeedServer(lambda n: [pool(f"C{n}.C{n}"), ("hold",)]) as server, Monitor(100, 30) as term:
            term.start("-url", server.url())
            term.wait_for("events 1 ")
            term.keys("z")
            text = term.wait_for("events 2 ")
            self.assertIn("deflate:off", footer(text))
            self.assertNotIn("error", text)
            self.assertTrue(server.closed.wait(10))
            self.assertEqual(server.close_codes, [1006], "the old connection ends without a close frame")
            self.assertIn("permessage-deflate", server.headers[0].get("Sec-WebSocket-Extensions", ""))
            self.assertIsNone(server.headers[1].get("Sec-WebSocket-Extensions"))
            term.keys("q")
            term.ended(0)

    def test_z_pressed_hundreds_of_times_leaves_one_reconnect_cycle(self):
        # The feed upgrades every connection and drops it at once, so each
        # connection a z opens is often lost before the next z replaces it.
        # Only the newest connection's loss may start a wait: once the keys
        # stop, the feed sees one attempt about every two seconds.
        for drop in ("fin", "reset"):
            with self.subTest(drop), frames.Server([(drop,)]) as server, Monitor(100, 30) as term:
                term.start("-url", server.url())
                self.assertTrue(server.wait_sessions(1, 10))
                # One at a time, each connect has the time to come up and be
                # lost; in bursts, connects overlap and cancel one another.
                for _ in range(200):
                    term.keys("z")
                for _ in range(10):
                    term.keys(*["z"] * 10)
                    time.sleep(0.05)
                pressed = len(server.sessions)
                time.sleep(1)
                before = len(server.sessions)
                time.sleep(6)
                attempts = len(server.sessions) - before
                rate = f"{attempts} attempts in 6 s ({pressed} connections while the keys came)"
                self.assertLessEqual(attempts, 4, rate)
                self.assertGreaterEqual(attempts, 2, "the cycle goes on: " + rate)
                term.wait_for("deflate:on")  # 300 presses: an even number
                term.keys("q")
                term.ended(0)

    def test_over_the_limit_closes_with_1009_and_reconnects(self):
        big = envelope("blocks", "big", "x" * (1 << 20))
        with FeedServer(lambda n: [big, ("hold",)] if n == 0 else [pool("D.D"), ("hold",)]) as server, \
                Monitor(100, 30) as term:
            term.start("-url", server.url())
            term.wait_for("disconnected, reconnecting")
            term.wait_for(r"connected  up .* events 1 ")
            self.assertEqual(server.close_codes[0], 1009)
            term.keys("q")
            term.ended(0)


class WaysOut(unittest.TestCase):
    def test_quit_keys_and_signals(self):
        cases = [
            ("q", lambda term, pid: term.keys("q"), 0),
            ("ctrl+c typed", lambda term, pid: term.keys("C-c"), 0),
            ("SIGTERM", lambda term, pid: os.kill(pid, signal.SIGTERM), 0),
            ("SIGHUP", lambda term, pid: os.kill(pid, signal.SIGHUP), 0),
            ("SIGINT", lambda term, pid: os.kill(pid, signal.SIGINT), 1),
        ]
        with FeedServer([pool("E.E"), ("hold",)]) as server:
            for what, end, status in cases:
                with self.subTest(what), Monitor(90, 26) as term:
                    pid = term.start("-url", server.url())
                    term.wait_for("events 1 ")
                    end(term, pid)
                    text = term.ended(status)
                    if status == 1:
                        self.assertRegex(text, r"(?m)^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d program was interrupted$")
                    else:
                        self.assertNotIn("interrupted", text)


class BadInput(unittest.TestCase):
    def test_unknown_channels_and_a_mebibyte_line(self):
        script = [envelope("blocks", "new", {"h": 1}), envelope("", "", None),
                  envelope("blocks", "huge", "y" * ((1 << 20) - 60)), pool("F.F"), ("hold",)]
        with FeedServer(script) as server, Monitor(80, 24) as term:
            term.start("-url", server.url())
            text = term.wait_for("events 4 ")
            # Counted, kept, but not visible while noise is hidden (any filter
            # leaves out channels that are not enabled).
            self.assertIn("showing 1", footer(text))
            self.assertTrue(all(len(r) <= 80 for r in text.split("\n")))
            term.keys("q")
            term.ended(0)

    def test_random_bytes_typed_change_nothing_but_may_quit(self):
        rng = random.Random(7)
        with FeedServer([pool("G.G"), ("hold",)]) as server, Monitor(80, 24) as term:
            term.start("-url", server.url())
            term.wait_for("events 1 ")
            for _ in range(50):
                chunk = bytes(rng.choice(b"\x1b[O;0123456789ABCDHPx~\x7f\x00\xc3\xa9\xff") for _ in range(8))
                term._tmux("send-keys", "-H", *[f"{b:02x}" for b in chunk if b not in (0x03, 0x11, 0x71, 0x1a)])
            text = term.wait_for("events 1 ")
            self.assertEqual(text.split("\n")[0], "   _____  _    ___  _  _ ___ _")
            term.keys("q")
            term.ended(0)

    def test_tiny_terminals_and_a_storm_of_resizes(self):
        with FeedServer([pool(f"H{i}.H{i}") for i in range(30)] + [("hold",)]) as server, Monitor(80, 24) as term:
            term.start("-url", server.url())
            term.wait_for("events 30 ")
            for w, h in [(1, 1), (20, 5)]:
                term.resize(w, h)
                time.sleep(0.3)
                self.assertTrue(all(len(r) <= w for r in term.lines()))
            for i in range(100):
                term.resize(30 + i % 50, 10 + i % 30)
            term.resize(80, 24)
            text = term.wait_for(lambda s: s.split("\n")[7:8] == ["─" * 80], what="the screen at 80x24")
            self.assertIn("showing 30", footer(text))
            term.keys("q")
            term.ended(0)

    def test_a_feed_faster_than_the_screen(self):
        lines = [pool(f"I{i % 100}.X") for i in range(20000)]
        with FeedServer(lines + [("hold",)]) as server, Monitor(100, 30) as term:
            term.start("-url", server.url())
            text = term.wait_for("events 20000 ", timeout=120)
            # Trimmed by 500 at a time: between 1501 and 2000 are kept.
            self.assertRegex(footer(text), r"showing (1[5-9]\d\d|2000) ")
            term.keys("q")
            term.ended(0)


if __name__ == "__main__":
    unittest.main()
