"""Instructions per event: mossgrove-tarnel -raw and the minimal client under
callgrind, on two streams of the simulated network's events.

    callgrind.py [--small N] [--large M] [--build DIR]

Each reader runs to the end of a stream of N events and of one of M; the
difference, divided by M - N, is the cost of an event with start-up left
out. The streams: the simulator's (its encoder uses fixed codes) and the
same kind of events compressed by zlib at its default level (dynamic
blocks), which costs inflate more. zlib's share is the inclusive count of
its inflate; the rest is the reader's own.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

from harness import Feed, simulator

HERE = os.path.dirname(os.path.abspath(__file__))
CHANNELS = "?channels=swaps,pools,inbound,mempool,mimir"


def counts(argv):
    """(total, inflate) instructions of one run under callgrind."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        with open(os.devnull, "wb") as null:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                           stdout=null, stderr=subprocess.DEVNULL, check=True)
        report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                                capture_output=True, text=True, check=True).stdout
    number = lambda s: int(s.replace(",", ""))
    total = number(re.search(r"^\s*([\d,]+)\s.*PROGRAM TOTALS", report, re.M).group(1))
    inflate = 0
    for m in re.finditer(r"^\s*([\d,]+)\s.*?:inflate\s*\[.*libz", report, re.M):
        inflate = max(inflate, number(m.group(1)))
    return total, inflate


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--small", type=int, default=20000)
    p.add_argument("--large", type=int, default=50000)
    p.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    a = p.parse_args()
    program = os.path.join(a.build, "mossgrove-tarnel")
    readers = [
        ("mossgrove-tarnel -raw", lambda url: [program, "-raw", "-url", url]),
        ("minimal client", lambda url: [os.path.join(a.build, "bench", "minimal-client"), url + CHANNELS]),
    ]
    streams = [
        ("simulator", lambda n: simulator(os.path.join(a.build, "tarnel-sim"), n)),
        ("zlib", lambda n: Feed([os.path.join(a.build, "bench", "zlib-feed"), str(n)])),
    ]
    n = a.large - a.small
    print(f"instructions per event, runs of {a.large} minus runs of {a.small} events")
    print(f"{'stream':<10} {'reader':<22} {'total':>8} {'inflate':>8} {'outside':>8}")
    for stream, start in streams:
        feeds = {size: start(size) for size in (a.small, a.large)}
        try:
            ours = None
            for name, argv in readers:
                (t1, z1), (t2, z2) = (counts(argv(feeds[size].url)) for size in (a.small, a.large))
                total, inflate = (t2 - t1) / n, (z2 - z1) / n
                print(f"{stream:<10} {name:<22} {total:>8,.0f} {inflate:>8,.0f} {total - inflate:>8,.0f}",
                      flush=True)
                if ours is None:
                    ours = total
                else:
                    print(f"{'':<10} {'ratio':<22} {ours / total:>8.2f}")
        finally:
            for f in feeds.values():
                f.stop()


if __name__ == "__main__":
    sys.exit(main())
