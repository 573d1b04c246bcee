"""Pieces the Python harnesses share: a feed server started as a child, a
reader run to its end with its memory followed, and a client that reads the
simulator's stream and drops it."""

import base64
import os
import socket
import subprocess
import sys
import threading
import time


class Feed:
    """A feed server started as a child that prints its URL on its first
    line of output."""

    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url:
            self.stop()
            sys.exit(f"{argv[0]} did not start")

    def stop(self):
        """Stops the server; returns its rusage."""
        self.proc.terminate()
        _, _, usage = os.wait4(self.proc.pid, 0)
        self.proc.stdout.close()
        self.proc.returncode = 0
        return usage


def simulator(sim, events, rate=0):
    """tarnel-sim on a free port: rate 0 sends as fast as the client reads;
    events 0 never closes. The seed is fixed, so every harness sees the same
    network."""
    return Feed([sim, "-listen", "127.0.0.1:0", "-rate", str(rate), "-count", str(events), "-seed", "1", "-quiet"])


def run_reader(argv, cpus=None, pipe=False, drain_cpus=None):
    """Runs a reader to its end: (seconds, rusage, peak resident MB), on the
    CPUs `cpus` when given. Its stdout goes to /dev/null, or with pipe into a
    pipe that another process (cat, on `drain_cpus` when given) drains to
    /dev/null; the time then runs until the drain has read the last byte."""
    pin = lambda where: (lambda: os.sched_setaffinity(0, where)) if where else None
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        drain = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=null, preexec_fn=pin(drain_cpus)) if pipe else None
        proc = subprocess.Popen(argv, stdout=drain.stdin if drain else null, preexec_fn=pin(cpus))
        if drain:
            drain.stdin.close()  # the reader holds the pipe's only writing end
        peak = [0]
        watcher = threading.Thread(target=watch_peak, args=(proc.pid, peak))
        watcher.start()
        _, status, usage = os.wait4(proc.pid, 0)
        if drain:
            drain.wait()
        seconds = time.perf_counter() - start
        watcher.join()
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} ended with status {proc.returncode}")
    return seconds, usage, peak[0] / 1024


def status_kb(pid, field):
    """A field of /proc/PID/status in kB (VmRSS, VmHWM), or None once the
    process is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def watch_peak(pid, peak):
    """Follows the reader's VmHWM until it is gone. rusage's ru_maxrss would
    not do: a child started from this Python process counts the harness's
    own memory, taken over at the fork, as its peak."""
    while True:
        kb = status_kb(pid, "VmHWM")
        if kb is None:
            return
        peak[0] = max(peak[0], kb)
        time.sleep(0.002)


def discard(url, deflate):
    """A client that shakes hands and then reads and drops every byte until
    the simulator hangs up: the simulator's own rate. Returns seconds."""
    host, port = url.split("//")[1].split("/")[0].split(":")
    key = base64.b64encode(os.urandom(16)).decode()
    ext = "Sec-WebSocket-Extensions: permessage-deflate\r\n" if deflate else ""
    with socket.create_connection((host, int(port))) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        start = time.perf_counter()
        s.sendall((f"GET /tarnel HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n{ext}\r\n").encode())
        buf = bytearray(1 << 20)
        total = 0
        tail = b""
        while True:
            n = s.recv_into(buf)
            if n == 0:
                break
            total += n
            tail = (tail + bytes(buf[max(0, n - 4):n]))[-4:]
            # The close frame (88 02 03 E8) ends the stream: the clock stops
            # there, and the answer lets the simulator hang up at once.
            if tail == b"\x88\x02\x03\xe8":
                seconds = time.perf_counter() - start
                s.sendall(b"\x88\x82\x00\x00\x00\x00\x03\xe8")
                return seconds, total
        return time.perf_counter() - start, total


def cpu(usage):
    return usage.ru_utime + usage.ru_stime
