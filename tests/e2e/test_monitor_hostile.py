"""The monitor in a real terminal against a feed that tries to exhaust it:
names and lines as large as a message allows, sent as fast as the socket
takes them. The monitor's peak resident memory must stay bounded, its
counters exact, and a key must still show at once."""

import os
import re
import threading
import unittest

from peers.feed import envelope
from peers.frames import RSV1, TEXT, Server, deflate, frame
from test_monitor import Monitor, footer, status_line

# Without the sanitizers' quarantine the memory figure is the program's own.
ENV = {"ASAN_OPTIONS": "quarantine_size_mb=0:" + os.environ.get("ASAN_OPTIONS", "")}


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))


def events_shown(text):
    m = re.search(r" events (\d+) ", status_line(text))
    return int(m.group(1)) if m else 0


def batched(frames, size):
    """Frames joined a batch at a time: one send each, not one per frame."""
    batch = []
    for f in frames:
        batch.append(f)
        if len(batch) == size:
            yield b"".join(batch)
            batch = []
    if batch:
        yield b"".join(batch)


class HostileFeed(unittest.TestCase):
    def watched(self, pid, bound_kb, test):
        """A wait_for test that fails at once when the peak memory passes
        the bound, rather than when the wait runs out."""
        def check(text):
            peak = peak_kb(pid)
            self.assertLess(peak, bound_kb, f"peak resident memory {peak} KiB")
            return test(text)
        return check

    def test_heartbeats_with_ever_new_long_channel_names(self):
        # 1 KB names, and every tenth one short enough to be counted if room
        # were left; every thousandth heartbeat is on pools.
        n = 300_000

        def beats():
            for i in range(n):
                if i % 1000 == 999:
                    name = "pools"
                elif i % 10 == 0:
                    name = f"short-{i:08d}"
                else:
                    name = f"long-{i:08d}-" + "x" * 1010
                yield frame(TEXT, envelope(name, "heartbeat"))

        def script(number):
            yield from batched(beats(), 1000)
            yield frame(TEXT, envelope("pools", "update", {"asset": "BTC.BTC", "status": "Available"}))
            yield frame(TEXT, envelope("blocks", "new", {"h": 1}))
            yield ("hold", 300)

        bound = 128 * 1024
        with Server(script) as server, Monitor(120, 30, env=ENV) as term:
            pid = term.start("-url", server.url())
            text = term.wait_for(self.watched(pid, bound, lambda s: events_shown(s) >= n + 2), timeout=240,
                                 what=f"events {n + 2}")
            self.assertEqual(events_shown(text), n + 2)
            rows = text.split("\n")
            self.assertEqual(rows[5], f"  a:all  1:swaps(0)  2:pools({n // 1000 + 1})  3:inbound(0)  "
                                      "4:mempool(0)  5:mimir(0)")
            self.assertIn("showing 1 ", footer(text))
            self.assertLess(peak_kb(pid), bound)
            term.keys("q")
            term.ended(0)

    def test_pools_events_of_a_mebibyte_under_a_filter(self):
        # The asset fills the message; the pools column pads it and never
        # cuts it, so every stored line is as long. One compressed frame,
        # sent again and again: a few MB on the wire, a GB to take in.
        n = 1000
        pad = (1 << 20) - 200
        big = envelope("pools", "update", {"asset": "BTC.BTC" + "B" * pad, "balance_rune": "100000000",
                                           "balance_asset": "200000000", "status": "Available"})
        self.assertLess(len(big), 1 << 20)
        wire = frame(TEXT, deflate(big.encode()), rsv=RSV1)
        filtered = threading.Event()

        def script(number):
            yield frame(TEXT, deflate(envelope("pools", "update", {"asset": "ETH.ETH"}).encode()), rsv=RSV1)
            filtered.wait(30)
            yield from batched([wire] * n, 50)
            yield ("hold", 300)

        bound = 384 * 1024
        with Server(script, deflate=True) as server, Monitor(120, 30, env=ENV) as term:
            pid = term.start("-url", server.url())
            term.wait_for("events 1 ")
            term.keys("/")
            term.type("btc")
            term.keys("Enter")
            term.wait_for(lambda s: footer(s).endswith("filter: btc"), what="the filter in force")
            filtered.set()
            term.wait_for(self.watched(pid, bound, lambda s: events_shown(s) >= n // 2), timeout=120,
                          what=f"events {n // 2}")
            # Half way through the flood a key still shows at once: a frame costs
            # what the screen shows, not what the list holds.
            term.keys("n")
            term.wait_for(lambda s: "noise:hidden" not in footer(s), timeout=5, what="n to show")
            text = term.wait_for(self.watched(pid, bound, lambda s: events_shown(s) >= n + 1), timeout=180,
                                 what=f"events {n + 1}")
            self.assertEqual(events_shown(text), n + 1)
            shown = re.match(r"^  showing (\d+)  deflate:on  filter: btc$", footer(text))
            self.assertTrue(shown, footer(text))
            # Lines and payloads of a mebibyte each: a few dozen fit the list's budget.
            self.assertLessEqual(int(shown.group(1)), 64)
            self.assertIn(" pools    update    BTC.BTCBBBB", text.split("\n")[8])
            self.assertLess(peak_kb(pid), bound)
            term.keys("q")
            term.ended(0)


if __name__ == "__main__":
    unittest.main()
