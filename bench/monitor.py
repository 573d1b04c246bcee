"""Monitor harness: the whole interactive monitor, drawing into a real
terminal, against the simulator.

    monitor.py [--events N] [--runs R] [--memory-seconds S] [--idle-seconds S]
               [--soak-events N] [--soak-every S] [--key-presses K]
               [--only throughput,memory,soak,idle,keys] [--build DIR]
               [--peer-build DIR]

The monitor runs in tmux, a server of its own with one 160x50 window and
TERM=xterm-256color. Its pane starts a shell that waits on a gate and then
execs the program, so the clock starts when the program does. tmux passes
everything the program writes to its terminal on to the harness
(pipe-pane), which stamps each piece with the time it came: the channel bar
of every frame holds counters that add up to the events taken in
(heartbeats included), and every frame that changes the status line moves
to row 5 to rewrite it, so the stream gives the count frame by frame and
the frames drawn, without polling the screen.

1. Throughput. One tarnel-sim -rate 0 -count N, its stream warmed so that
   every reader gets it from memory. Runs alternate: raw mode to /dev/null,
   wall time from start to exit; the monitor, time from its start to the
   first frame whose counters reach N. A frame is drawn at most a frame
   interval (1/60 s) after the events it shows, so the monitor's time is
   late by at most that. Best and range of R runs, and the ratio.
2. Memory and frames. The monitor against an endless stream at full speed
   for S seconds: resident memory every 0.25 s; frames a second counted
   from the stream, and over 5 s in the middle the writes to the terminal
   counted by strace (one write a frame).
3. Soak. The monitor against an endless stream at full speed until it has
   taken in 2,000,000 events, while every few seconds it is made to
   reconnect (z) or its filter or focus changes: resident memory over time
   and the events taken in.
4. Idle cost. The monitor against 20 events a second, against one envelope
   every 20 seconds, and against a connection that sends nothing:
   CPU time (user and system, all threads) over S seconds of wall time, as
   a share of one core.
5. Keys. The time from typing a key (the send-keys command started) to
   the first piece of the stream that shows what it did: ? opening the
   help screen, ? again bringing the main screen back, K times each, with
   nothing sent and against an endless stream at full speed. With
   --peer-build DIR a second build (the one before a change, say) is
   measured the same way in turns, and the medians are set side by side.
"""

import argparse
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from harness import Feed, discard, run_reader, simulator, status_kb

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 160, 50
CHANNELS = (b"swaps", b"pools", b"inbound", b"mempool", b"mimir")

# The channel bar: "1:swaps(N)  2:pools(N) ...", each counter in its
# channel's colour.
_GAP = rb"(?:\x1b\[[0-9;]*m|\s)*"
BAR = re.compile(_GAP.join(rb"%d:%s\((\d+)\)" % (i + 1, name) for i, name in enumerate(CHANNELS)))
# The status line is the 5th row, below the four rows of the banner.
STATUS_ROW = re.compile(re.escape(b"\x1b[5;1H"))
CLK_TCK = os.sysconf("SC_CLK_TCK")


class Screen:
    """Reads the monitor's terminal output from a FIFO that tmux writes to,
    and keeps the counters of each frame and the times of its frames."""

    def __init__(self, path):
        self.samples = []  # (time, events taken in) for each channel bar drawn
        self.frames = []  # time of each status-line rewrite
        self.target = None
        self.reached = threading.Event()  # the counters added up to target
        self._marker = None  # (bytes, time after which it counts, event, [time seen])
        self.thread = threading.Thread(target=self._read, args=(path,), daemon=True)
        self.thread.start()

    def total(self):
        return self.samples[-1][1] if self.samples else 0

    def frames_between(self, start, end):
        return sum(1 for t in self.frames if start <= t < end)

    def watch(self, marker, after):
        """From now on the first piece, come after `after`, that holds
        marker (or ends one begun in the piece before) sets the event
        returned; seen() then gives its time."""
        event = threading.Event()
        self._marker = (marker, after, event, [])
        return event

    def seen(self):
        return self._marker[3][0]

    def _read(self, path):
        fd = os.open(path, os.O_RDONLY)  # waits for tmux's writer
        carry = b""
        try:
            while True:
                chunk = os.read(fd, 1 << 16)
                if not chunk:
                    return
                now = time.perf_counter()
                buf = carry + chunk
                watched = self._marker
                if watched and not watched[2].is_set() and now >= watched[1] and \
                        watched[0] in buf[max(0, len(carry) - len(watched[0]) + 1):]:
                    watched[3].append(now)
                    watched[2].set()
                # A move that ends in the carry was counted with its own piece.
                self.frames.extend(now for m in STATUS_ROW.finditer(buf) if m.end() > len(carry))
                end = 0
                for m in BAR.finditer(buf):
                    self.samples.append((now, sum(int(g) for g in m.groups())))
                    end = m.end()
                # What follows the last bar may be the start of the next one.
                carry = buf[end:][-2048:]
                if self.target is not None and self.total() >= self.target:
                    self.reached.set()
        finally:
            os.close(fd)


class Monitor:
    """mossgrove-tarnel in a tmux server of its own, held at a gate until
    start."""

    count = 0

    def __init__(self, program, url, workdir):
        Monitor.count += 1
        tag = f"{Monitor.count}"
        self.sock = os.path.join(workdir, f"tmux{tag}")
        self.gate = os.path.join(workdir, f"gate{tag}")
        stream = os.path.join(workdir, f"stream{tag}")
        os.mkfifo(self.gate)
        os.mkfifo(stream)
        q = shlex.quote
        self._tmux("new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT),
                   f"read _ < {q(self.gate)}; exec env TERM=xterm-256color {q(program)} -url {q(url)}")
        self.screen = Screen(stream)
        self._tmux("pipe-pane", "-O", f"exec cat > {q(stream)}")
        self.pid = int(self._tmux("display-message", "-p", "#{pane_pid}"))
        self.started = None

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", *args], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()

    def keys(self, *keys):
        """Types tmux key names into the monitor's pane."""
        self._tmux("send-keys", *keys)

    def start(self):
        """Opens the gate; returns the time the program was let go."""
        with open(self.gate, "w") as g:
            self.started = time.perf_counter()
            g.write("go\n")
        return self.started

    def cpu_seconds(self):
        """User and system time of all the program's threads so far."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK_TCK

    def rss_kb(self):
        return status_kb(self.pid, "VmRSS")

    def hwm_kb(self):
        return status_kb(self.pid, "VmHWM")

    def stop(self):
        """Ends the tmux server; its hang-up ends the program."""
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while status_kb(self.pid, "VmRSS") is not None and time.monotonic() < deadline:
            time.sleep(0.02)
        if status_kb(self.pid, "VmRSS") is not None:
            print(f"  (the monitor, pid {self.pid}, outlived its terminal; killed)")
            os.kill(self.pid, signal.SIGKILL)
        self.screen.thread.join(5)


def print_rows(rows, every):
    """Every every-th (seconds, events taken in, VmRSS kB) sample as a table."""
    print(f"  {'s':>6}  {'events taken in':>15}  {'VmRSS MB':>8}")
    for t, total, rss in rows[every - 1::every]:
        print(f"  {t:>6.1f}  {total:>15,}  {rss / 1024:>8.2f}")


def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else f"{fmt.format(lo)} – {fmt.format(hi)}"


# -- 1. throughput ---------------------------------------------------------

def monitor_run(program, url, n, workdir):
    m = Monitor(program, url, workdir)
    m.screen.target = n
    try:
        start = m.start()
        if not m.screen.reached.wait(60 + n / 1000):
            sys.exit(f"the monitor showed {m.screen.total()} of {n} events; screen:\n" + m._tmux("capture-pane", "-p"))
        cpu = m.cpu_seconds()
        peak = m.hwm_kb()
        end = next(t for t, total in m.screen.samples if total >= n)
        before = max((t for t, total in m.screen.samples if total < n), default=start)
        # Frames a second while the events flowed: from the first counters
        # drawn to the end.
        first = m.screen.samples[0][0]
        fps = m.screen.frames_between(first, end) / (end - first) if end > first else 0.0
    finally:
        m.stop()
    return end - start, end - before, cpu, peak / 1024, fps


def throughput(program, sim, n, runs, workdir):
    print(f"throughput: {n} events a run, {runs} runs, raw mode and the monitor in turn")
    feed = simulator(sim, n)
    try:
        discard(feed.url, True)  # the first client of the stream records it
        raw, mon = [], []
        print(f"  {'run':>3}  {'raw events/s':>12}  {'CPU s':>5}  {'monitor events/s':>16}  {'CPU s':>5}"
              f"  {'MB peak':>7}  {'frames/s':>8}  {'last frame before':>17}  {'ratio':>5}")
        for r in range(runs):
            seconds, usage, _ = run_reader([program, "-raw", "-url", feed.url])
            raw.append((n / seconds, usage.ru_utime + usage.ru_stime))
            seconds, lag, cpu, peak, fps = monitor_run(program, feed.url, n, workdir)
            mon.append((n / seconds, cpu))
            print(f"  {r + 1:>3}  {raw[-1][0]:>12,.0f}  {raw[-1][1]:>5.2f}  {mon[-1][0]:>16,.0f}  {cpu:>5.2f}"
                  f"  {peak:>7.1f}  {fps:>8.1f}  {lag * 1000:>14.1f} ms  {mon[-1][0] / raw[-1][0]:>5.2f}")
    finally:
        feed.stop()
    best_raw, best_mon = max(r for r, _ in raw), max(m for m, _ in mon)
    print(f"  raw mode:    best {best_raw:,.0f} events/s, range {span([r for r, _ in raw], '{:,.0f}')}")
    print(f"  the monitor: best {best_mon:,.0f} events/s, range {span([m for m, _ in mon], '{:,.0f}')}")
    print(f"  monitor/raw: {best_mon / best_raw:.2f} best against best, "
          f"{span([m / r for (r, _), (m, _) in zip(raw, mon)], '{:.2f}')} run by run")
    # CPU time does not wait for a core as wall time does: on a busy machine
    # it says more about the cost of an event than the rate does.
    raw_cpu, mon_cpu = statistics.median(c for _, c in raw), statistics.median(c for _, c in mon)
    print(f"  CPU an event (all threads): raw {raw_cpu / n * 1e6:.2f} µs, "
          f"the monitor {mon_cpu / n * 1e6:.2f} µs (medians); monitor/raw {mon_cpu / raw_cpu:.2f}, "
          f"{span([m / r for (_, r), (_, m) in zip(raw, mon)], '{:.2f}')} run by run")


# -- 2. memory and frames --------------------------------------------------

def strace_writes(pid, seconds, out):
    """Counts the program's writes to its terminal over about seconds:
    (count, start, end). The monitor draws through a descriptor of its own
    on the terminal, not standard output: strace names each descriptor's
    file (-y), and the terminal is the one on /dev/pts."""
    proc = subprocess.Popen(["strace", "-f", "-y", "-e", "trace=write", "-e", "signal=none", "-p", str(pid), "-o", out],
                            stderr=subprocess.PIPE, text=True)
    proc.stderr.readline()  # "Process N attached ..."
    start = time.perf_counter()
    time.sleep(seconds)
    end = time.perf_counter()
    proc.send_signal(signal.SIGINT)  # strace detaches and leaves the program running
    proc.communicate()
    with open(out) as f:
        count = sum(1 for line in f if re.match(r"\d+\s+write\(\d+</dev/pts/", line))
    return count, start, end


def memory_and_frames(program, sim, seconds, workdir):
    print(f"memory and frames: an endless stream at full speed for {seconds:.0f} s")
    feed = simulator(sim, 0)
    m = Monitor(program, feed.url, workdir)
    traced = []
    try:
        start = m.start()
        mid = start + seconds / 2 - 2.5
        tracer = threading.Thread(target=lambda: (time.sleep(max(0, mid - time.perf_counter())),
                                                  traced.append(strace_writes(m.pid, 5, os.path.join(workdir, "strace")))))
        tracer.start()
        rows = []
        while True:
            at = start + 0.25 * (len(rows) + 1)
            if at > start + seconds:
                break
            time.sleep(max(0, at - time.perf_counter()))
            rows.append((time.perf_counter() - start, m.screen.total(), m.rss_kb()))
        tracer.join()
        hwm = m.hwm_kb()
        cpu = m.cpu_seconds()
        wall = time.perf_counter() - start
    finally:
        m.stop()
        feed.stop()

    print_rows(rows, every=8)
    settled = [r for r in rows if r[0] >= 5]
    first, last = settled[0], settled[-1]
    per = (last[2] - first[2]) / max(1, last[1] - first[1]) * 1e6
    print(f"  VmRSS from 5 s on: {span([r[2] / 1024 for r in settled], '{:.2f}')} MB "
          f"({per:+,.0f} kB a million events); peak VmHWM {hwm / 1024:.2f} MB")
    print(f"  {rows[-1][1] / rows[-1][0]:,.0f} events/s on average; CPU {cpu / wall * 100:.0f}% of one core")

    per_second = [m.screen.frames_between(start + s, start + s + 1) for s in range(1, int(seconds))]
    print(f"  frames a second (status-line rewrites seen by the terminal): "
          f"median {statistics.median(per_second):.0f}, range {min(per_second)} – {max(per_second)}")
    if traced:
        count, t0, t1 = traced[0]
        seen = m.screen.frames_between(t0, t1)
        print(f"  strace over {t1 - t0:.1f} s: {count} writes to the terminal = {count / (t1 - t0):.1f} a second; "
              f"the terminal saw {seen / (t1 - t0):.1f} frames a second meanwhile")


# -- 3. soak ---------------------------------------------------------------

# What a person does meanwhile, one step every few seconds, in turn: a new
# connection with the other compression offer, a text filter typed, the
# filter removed, and the offer turned back.
SOAK_STEPS = [
    ("z", ["z"]),
    ("filter swap", ["/", "s", "w", "a", "p", "Enter"]),
    ("filter off", ["/", "Enter"]),
    ("z", ["z"]),
    ("focus 2", ["2"]),
    ("unfocus", ["Escape"]),
]


def soak(program, sim, events, every, workdir):
    print(f"soak: an endless stream at full speed until {events:,} events are taken in, "
          f"with a reconnect or a filter change every {every:.0f} s")
    feed = simulator(sim, 0)
    m = Monitor(program, feed.url, workdir)
    rows, steps = [], []
    try:
        start = m.start()
        next_step = start + every
        deadline = start + 60 + events / 5000
        while m.screen.total() < events and time.perf_counter() < deadline:
            time.sleep(0.5)
            now = time.perf_counter()
            rows.append((now - start, m.screen.total(), m.rss_kb()))
            if now >= next_step:
                name, keys = SOAK_STEPS[len(steps) % len(SOAK_STEPS)]
                m.keys(*keys)
                steps.append(name)
                next_step = now + every
        hwm = m.hwm_kb()
        cpu = m.cpu_seconds()
        wall = time.perf_counter() - start
    finally:
        m.stop()
        feed.stop()
    print_rows(rows, every=10)
    # The list holds 2000 events at most; once it has filled, memory is what
    # it is for the rest of the run.
    settled = [r for r in rows if r[1] >= 100_000]
    print(f"  {rows[-1][1]:,} events in {wall:.0f} s ({rows[-1][1] / wall:,.0f} a second), "
          f"{len(steps)} steps ({steps.count('z')} reconnects), CPU {cpu / wall * 100:.0f}% of one core")
    if settled:
        print(f"  VmRSS after the first 100,000 events: {span([r[2] / 1024 for r in settled], '{:.2f}')} MB; "
              f"peak VmHWM {hwm / 1024:.2f} MB")


# -- 4. idle ---------------------------------------------------------------

def idle(program, sim, seconds, workdir):
    print(f"idle cost: CPU over {seconds:.0f} s, after 2 s to settle")
    cases = [
        ("20 events/s (tarnel-sim default)", lambda: simulator(sim, 0, rate=20)),
        ("1 envelope/20 s (-rate 0.05)", lambda: simulator(sim, 0, rate=0.05)),
        ("connected, nothing sent", lambda: Feed(["/usr/bin/python3", os.path.join(HERE, "silent_feed.py")])),
    ]
    print(f"  {'feed':<38}  {'CPU s':>6}  {'% of a core':>11}  {'events':>6}  {'frames':>6}  {'VmRSS MB':>8}")
    for name, make in cases:
        feed = make()
        m = Monitor(program, feed.url, workdir)
        try:
            m.start()
            time.sleep(2)
            t0, c0, e0 = time.perf_counter(), m.cpu_seconds(), m.screen.total()
            time.sleep(seconds)
            t1, c1, e1 = time.perf_counter(), m.cpu_seconds(), m.screen.total()
            rss = m.rss_kb()
            frames = m.screen.frames_between(t0, t1)
        finally:
            m.stop()
            feed.stop()
        print(f"  {name:<38}  {c1 - c0:>6.2f}  {(c1 - c0) / (t1 - t0) * 100:>10.2f}%  {e1 - e0:>6}  {frames:>6}"
              f"  {rss / 1024:>8.2f}")
    print(f"  (CPU time is counted in ticks of 1/{CLK_TCK} s)")


# -- 5. keys ---------------------------------------------------------------

HELP_SHOWN = b"Navigation"  # a section title of the help screen
MAIN_SHOWN = b"a:all"  # the start of the channel bar


def key_times(program, url, presses, workdir):
    """Milliseconds from send-keys to the screen's answer, for each press of
    ? (help opens, then closes)."""
    m = Monitor(program, url, workdir)
    times = []
    try:
        start = m.start()
        shown = m.screen.watch(MAIN_SHOWN, start)
        if not shown.wait(10):
            sys.exit("the monitor drew no main screen; screen:\n" + m._tmux("capture-pane", "-p"))
        time.sleep(1)  # connected, and the stream (if any) in full flow
        for i in range(presses):
            marker = HELP_SHOWN if i % 2 == 0 else MAIN_SHOWN
            typed = time.perf_counter()
            answer = m.screen.watch(marker, typed)
            m.keys("?")
            if not answer.wait(10):
                sys.exit(f"no answer to key {i + 1}; screen:\n" + m._tmux("capture-pane", "-p"))
            times.append((m.screen.seen() - typed) * 1000)
            time.sleep(0.15)
    finally:
        m.stop()
    return times


def keys(program, peer, sim, presses, workdir):
    builds = [("this build", program)] + ([("peer build", peer)] if peer else [])
    print(f"keys: ? typed {presses} times a run, the answer's first bytes timed; two runs a build, in turns")
    cases = [
        ("connected, nothing sent", lambda: Feed(["/usr/bin/python3", os.path.join(HERE, "silent_feed.py")])),
        ("an endless stream at full speed", lambda: simulator(sim, 0)),
    ]
    print(f"  {'feed':<32}  {'build':<10}  {'median ms':>9}  {'p90 ms':>6}  {'range ms':>14}")
    for name, make in cases:
        feed = make()
        got = {label: [] for label, _ in builds}
        try:
            for _ in range(2):
                for label, binary in builds:
                    got[label] += key_times(binary, feed.url, presses, workdir)
        finally:
            feed.stop()
        medians = {}
        for label, _ in builds:
            t = sorted(got[label])
            medians[label] = statistics.median(t)
            print(f"  {name:<32}  {label:<10}  {medians[label]:>9.2f}  {t[int(len(t) * 0.9) - 1]:>6.2f}"
                  f"  {span(t, '{:.1f}'):>14}")
        if peer:
            print(f"  {'':<32}  {'ratio':<10}  {medians['this build'] / medians['peer build']:>9.2f}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--events", type=int, default=200000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--memory-seconds", type=float, default=40)
    p.add_argument("--idle-seconds", type=float, default=30)
    p.add_argument("--soak-events", type=int, default=2_000_000)
    p.add_argument("--soak-every", type=float, default=3)
    p.add_argument("--key-presses", type=int, default=20)
    p.add_argument("--only", default="throughput,memory,soak,idle,keys")
    p.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    p.add_argument("--peer-build", default=None)
    a = p.parse_args()
    program = os.path.join(a.build, "mossgrove-tarnel")
    sim = os.path.join(a.build, "tarnel-sim")
    parts = set(a.only.split(","))

    print(f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}; "
          f"the monitor in tmux {WIDTH}x{HEIGHT}, TERM=xterm-256color")
    with tempfile.TemporaryDirectory(prefix="monitor-bench-") as workdir:
        if "throughput" in parts:
            print()
            throughput(program, sim, a.events, a.runs, workdir)
        if "memory" in parts:
            print()
            memory_and_frames(program, sim, a.memory_seconds, workdir)
        if "soak" in parts:
            print()
            soak(program, sim, a.soak_events, a.soak_every, workdir)
        if "idle" in parts:
            print()
            idle(program, sim, a.idle_seconds, workdir)
        if "keys" in parts:
            print()
            peer = os.path.join(a.peer_build, "mossgrove-tarnel") if a.peer_build else None
            keys(program, peer, sim, a.key_presses, workdir)
    print()
    print(f"load average at the end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
