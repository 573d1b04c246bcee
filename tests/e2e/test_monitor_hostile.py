"""The monitor in a real terminal against a feed that tries to exhaust it:
names and lines as large as a message allows, sent as fast as the socket
takes them. The monitor's peak resident memory must stay bounded, its
counters exact, and a key must still show at once."""

import os
import re
import unittest

from feedserver import envelope
from rawws import TEXT, Server, frame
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


if __name__ == "__main__":
    unittest.main()
