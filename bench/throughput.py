"""Throughput harness: one simulator at full speed, read side by side by
mossgrove-tarnel -raw and by a Python peer, on the same compressed stream.

    throughput.py [--events N] [--runs R] [--build DIR]

It starts one tarnel-sim -rate 0 -count N. The first client of each kind of
stream (compressed or not) gets it generated and compressed as it is sent;
the simulator keeps it, and every later client gets the same bytes from
memory, so the readers measured after it are never waiting on the
generator. Each reader runs to the end of the stream with its output going
to /dev/null; the harness reports events a second (wall clock from start to
exit), CPU seconds (user and system) and peak resident memory of the
reader, best of R runs. The simulator alone is measured too, writing to a
client that reads and discards, both while it generates and from memory.
"""

import argparse
import base64
import os
import resource
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Sim:
    def __init__(self, sim, events):
        self.proc = subprocess.Popen([sim, "-listen", "127.0.0.1:0", "-rate", "0", "-count", str(events),
                                      "-seed", "1", "-quiet"], stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()

    def stop(self):
        """Stops the simulator; returns its rusage."""
        self.proc.terminate()
        _, _, usage = os.wait4(self.proc.pid, 0)
        self.proc.stdout.close()
        self.proc.returncode = 0
        return usage


def run_reader(argv):
    """Runs a reader to its end with stdout on /dev/null: (seconds, rusage,
    peak resident MB)."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=null)
        peak = [0]
        watcher = threading.Thread(target=watch_peak, args=(proc.pid, peak))
        watcher.start()
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        watcher.join()
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} ended with status {proc.returncode}")
    return seconds, usage, peak[0] / 1024


def watch_peak(pid, peak):
    """Follows the reader's VmHWM until it is gone. rusage's ru_maxrss would
    not do: a child started from this Python process counts the harness's
    own memory, taken over at the fork, as its peak."""
    path = f"/proc/{pid}/status"
    while True:
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak[0] = max(peak[0], int(line.split()[1]))
                        break
                else:
                    return  # a zombie: its memory is gone
        except OSError:
            return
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


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--events", type=int, default=200000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    a = p.parse_args()
    program = os.path.join(a.build, "mossgrove-tarnel")
    sim = os.path.join(a.build, "tarnel-sim")
    n = a.events

    print(f"{n} events a run, best of {a.runs}; {os.cpu_count()} cores")
    s = Sim(sim, n)
    try:
        print()
        print("simulator alone, to a client that discards:")
        for deflate in (True, False):
            label = "compressed  " if deflate else "uncompressed"
            cold = discard(s.url, deflate)
            warm = min(discard(s.url, deflate) for _ in range(a.runs))
            for name, (seconds, total) in (("generating", cold), ("from memory", warm)):
                print(f"  {label} {name:<12} {n / seconds:>11,.0f} events/s"
                      f"  {total / seconds / 1e6:7.1f} MB/s on the wire")

        readers = [
            ("mossgrove-tarnel -raw", [program, "-raw", "-url", s.url]),
            ("python3-websockets peer", ["/usr/bin/python3", os.path.join(HERE, "peer.py"), s.url]),
        ]
        print()
        print("readers of the same compressed stream, output to /dev/null:")
        results = []
        for name, argv in readers:
            seconds, usage, peak = min((run_reader(argv) for _ in range(a.runs)), key=lambda r: r[0])
            results.append((n / seconds, cpu(usage)))
            print(f"  {name:<24} {n / seconds:>11,.0f} events/s  {cpu(usage):6.2f} s CPU  "
                  f"{peak:6.1f} MB peak")
    finally:
        usage = s.stop()
    print(f"  (the simulator: {cpu(usage):.2f} s CPU over the whole run)")
    (ours, ours_cpu), (theirs, theirs_cpu) = results
    print()
    print(f"ratio: {ours / theirs:.1f}x the events a second, {theirs_cpu / ours_cpu:.1f}x less CPU per event")


if __name__ == "__main__":
    main()
