"""Terminal bytes harness: what the interactive monitor writes to its
terminal while events come at a steady rate, the cost of every frame over
a slow link (ssh, a serial console, tmux's own redraws).

    terminal_bytes.py [--seconds S] [--rate R] [--build DIR] [--base DIR]

The monitor runs on a pseudo-terminal the harness owns (160x50,
TERM=xterm-256color, colours on), against tarnel-sim -rate R (20 by
default, the simulator's own). The harness reads every byte from the
terminal's other side and stamps it. Once the list window is full (the
channel bar's counters, which add up to the events taken in, pass 100),
it counts over S seconds: the bytes, the frames (every frame that shows a
new event rewrites the status line, row 5; a scroll of the list comes just
before it), and the events taken in, and gives bytes a second and bytes a
frame. With --base, the mossgrove-tarnel of another build (an older
commit, say) runs the same way right after, against the same simulator,
so that the two are measured in the same run.
"""

import argparse
import fcntl
import os
import pty
import re
import statistics
import struct
import subprocess
import sys
import termios
import threading
import time

from harness import simulator

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 160, 50
CHANNELS = (b"swaps", b"pools", b"inbound", b"mempool", b"mimir")
_GAP = rb"(?:\x1b\[[0-9;]*m|\s)*"
BAR = re.compile(_GAP.join(rb"%d:%s\((\d+)\)" % (i + 1, name) for i, name in enumerate(CHANNELS)))
# A frame that shows a new event starts with the status line (row 5: the
# banner above it never changes), or with the scroll of the list just
# before it.
FRAME = re.compile(rb"(?:\x1b\[\d+;\d+r\x1b\[\d+;1H\x1b\[\d*[LM]\x1b\[r)?\x1b\[5;1H")
FULL = 100  # events taken in before counting: the list window (37 rows) is full


class PtyMonitor:
    """mossgrove-tarnel on a pseudo-terminal of the harness's own; a thread
    keeps what it writes, stamped."""

    def __init__(self, program, url):
        self.master, slave = pty.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI")}
        env["TERM"] = "xterm-256color"
        self.proc = subprocess.Popen([program, "-url", url], stdin=slave, stdout=slave, stderr=slave, env=env)
        os.close(slave)
        self.chunks = []  # (time, bytes)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            now = time.perf_counter()
            with self.lock:
                self.chunks.append((now, chunk))

    def written(self, start=0.0, end=float("inf")):
        with self.lock:
            return b"".join(c for t, c in self.chunks if start <= t < end)

    def taken_in(self):
        """The events the last channel bar drawn counts."""
        tail = self.written(time.perf_counter() - 2)
        bars = list(BAR.finditer(tail))
        return sum(int(g) for g in bars[-1].groups()) if bars else 0

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        self.reader.join(5)


def measure(program, url, seconds):
    """(events/s, frames/s, bytes/s, frame sizes) over seconds, once the
    list is full."""
    m = PtyMonitor(program, url)
    try:
        deadline = time.monotonic() + 60
        while m.taken_in() < FULL:
            if time.monotonic() > deadline or m.proc.poll() is not None:
                sys.exit(f"{program} showed {m.taken_in()} events in 60 s")
            time.sleep(0.1)
        t0, e0 = time.perf_counter(), m.taken_in()
        time.sleep(seconds)
        t1, e1 = time.perf_counter(), m.taken_in()
        data = m.written(t0, t1)
    finally:
        m.stop()
    starts = [f.start() for f in FRAME.finditer(data)]
    sizes = [b - a for a, b in zip(starts, starts[1:])]
    wall = t1 - t0
    return (e1 - e0) / wall, len(starts) / wall, len(data) / wall, sizes


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--rate", type=float, default=20)
    p.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    p.add_argument("--base", help="another build whose monitor is measured beside this one")
    a = p.parse_args()
    sim = os.path.join(a.build, "tarnel-sim")
    builds = [("this build", os.path.join(a.build, "mossgrove-tarnel"))]
    if a.base:
        builds.append(("base", os.path.join(a.base, "mossgrove-tarnel")))

    print(f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}; the monitor on a pty {WIDTH}x{HEIGHT}, "
          f"TERM=xterm-256color, tarnel-sim -rate {a.rate:g}, {a.seconds:.0f} s once {FULL} events are in")
    print(f"  {'build':<10}  {'events/s':>8}  {'frames/s':>8}  {'bytes/s':>9}  {'KiB/s':>6}"
          f"  {'bytes a frame: median':>21}  {'p90':>6}  {'max':>6}  {'bytes an event':>14}")
    rows = {}
    for name, program in builds:
        feed = simulator(sim, 0, rate=a.rate)
        try:
            events, frames, per_second, sizes = measure(program, feed.url, a.seconds)
        finally:
            feed.stop()
        rows[name] = per_second, sizes
        median = statistics.median(sizes) if sizes else 0
        p90 = sorted(sizes)[int(len(sizes) * 0.9)] if sizes else 0
        print(f"  {name:<10}  {events:>8.1f}  {frames:>8.1f}  {per_second:>9,.0f}  {per_second / 1024:>6.1f}"
              f"  {median:>21,.0f}  {p90:>6,}  {max(sizes, default=0):>6,}"
              f"  {per_second / events if events else 0:>14,.0f}")
    if len(rows) == 2:
        (new, new_sizes), (old, old_sizes) = rows["this build"], rows["base"]
        print(f"  this build against the base: {new / old:.2f} of the bytes a second, "
              f"{statistics.median(new_sizes) / statistics.median(old_sizes):.2f} of the median frame")
    print(f"load average at the end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
