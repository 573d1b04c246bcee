"""What the conformance tests share: raw mode run against a server that
breaks the protocol on purpose (peers.frames.Server), with its output, exit
status, time and peak memory, and the frames and limits the rows use."""

import concurrent.futures
import os
import re
import signal
import subprocess
import threading
import time

from peers.frames import TEXT, deflate, envelope, frame
from program import BIN

LIMIT = 1 << 20
CLOCK = r"\d\d:\d\d:\d\d"
BEFORE = frame(TEXT, envelope("blocks", "before", {"n": 1}))
AFTER = frame(TEXT, envelope("blocks", "after", {}))
TOO_BIG = b"read limited at 1048577 bytes"
MASK = b"\x11\x22\x33\x44"
CLOSE_LOOKALIKE = b"\x88\x00"  # as payload bytes: what an empty close frame looks like
FATAL = r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to WebSocket dial: "
BOMB = deflate(b"0" * (100 * LIMIT))  # about 100 KB that inflate to 100 MiB


class Result:
    def __init__(self, status, out, err, elapsed, rss_kb, server):
        self.status, self.err, self.elapsed, self.rss_kb = status, err, elapsed, rss_kb
        self.lines = out.decode("utf-8", "replace").split("\n")
        self.complete = self.lines[-1] == ""
        self.lines = self.lines[:-1]
        self.session = server.sessions[0] if server.sessions else None
        self.server = server

    def types(self):
        """The type column of every line printed."""
        return [re.match(CLOCK + r" blocks +(\S+)", l).group(1) if re.match(CLOCK + r" blocks ", l) else l
                for l in self.lines]


def _sample_peak(pid, peak):
    """Keeps the process's peak resident memory (KiB) until it ends. The
    kernel's own figure at exit would count the test's memory too: a child
    forked from it starts with it."""
    while True:
        try:
            with open(f"/proc/{pid}/status") as f:
                status = f.read()
        except OSError:
            return
        m = re.search(r"^VmHWM:\s+(\d+) kB", status, re.M)
        if not m:  # the process has ended and waits to be reaped
            return
        peak[0] = max(peak[0], int(m.group(1)))
        time.sleep(0.05)


def run_raw(server, timeout=60, signal_after=None, url=None):
    """Runs raw mode against server to its end: the exit status, the output,
    the time it took and the peak resident memory. A run past timeout is
    killed (status -9)."""
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI",
                                                            "SSL_CERT_FILE")}
    # Without the sanitizers' quarantine the memory figure is the program's own.
    env["ASAN_OPTIONS"] = "quarantine_size_mb=0:" + env.get("ASAN_OPTIONS", "")
    began = time.monotonic()
    p = subprocess.Popen([BIN, "-raw", "-url", url or server.url()], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
    out, err = [], []
    readers = [threading.Thread(target=lambda f=f, into=into: into.append(f.read()), daemon=True)
               for f, into in ((p.stdout, out), (p.stderr, err))]
    for r in readers:
        r.start()
    timers = [threading.Timer(timeout, p.kill)]
    if signal_after is not None:
        timers.append(threading.Timer(signal_after, p.send_signal, [signal.SIGTERM]))
    for t in timers:
        t.start()
    peak = [0]
    sampler = threading.Thread(target=_sample_peak, args=(p.pid, peak), daemon=True)
    sampler.start()
    _, wait_status, _ = os.wait4(p.pid, 0)
    sampler.join(5)
    elapsed = time.monotonic() - began
    p.returncode = os.waitstatus_to_exitcode(wait_status)
    for t in timers:
        t.cancel()
    for r in readers:
        r.join(10)
    p.stdout.close()
    p.stderr.close()
    # The client has hung up; give the server's reader a moment to see it.
    if server.sessions:
        server.sessions[0].ended.wait(5)
    return Result(p.returncode, out[0] if out else b"", (err[0] if err else b"").decode("utf-8", "replace"),
                  elapsed, peak[0], server)


def in_parallel(fn, items, workers=3):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool_:
        return list(pool_.map(fn, items))
