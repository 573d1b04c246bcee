"""Throughput harness: one simulator at full speed, read side by side by
mossgrove-tarnel -raw, by the minimal client (bench/minimal_client.cpp: frames,
inflate, one write a message) and by a Python peer, on the same compressed
stream.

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

Then raw mode and the minimal client read zlib-feed's stream: the same kind
of events compressed by zlib at its default level, dynamic blocks with the
window kept, as most servers send them (the simulator's encoder uses fixed
codes, which inflate faster). The two take turns, R runs each, so load on
the machine falls on both alike.
"""

import argparse
import os
import statistics

from harness import Feed, cpu, discard, run_reader, simulator

HERE = os.path.dirname(os.path.abspath(__file__))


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
    s = simulator(sim, n)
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
            ("minimal client", [os.path.join(a.build, "bench", "minimal-client"),
                                s.url + "?channels=swaps,pools,inbound,mempool,mimir"]),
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
    (ours, ours_cpu), (least, least_cpu), (theirs, theirs_cpu) = results
    print()
    print(f"raw mode against the minimal client: {least / ours:.2f}x its wall time, {ours_cpu / least_cpu:.2f}x its CPU")
    print(f"raw mode against the python peer: {ours / theirs:.1f}x the events a second, "
          f"{theirs_cpu / ours_cpu:.1f}x less CPU per event")

    print()
    print("zlib's dynamic-block stream, raw mode and the minimal client in turns:")
    feed = Feed([os.path.join(a.build, "bench", "zlib-feed"), str(n)])
    try:
        pair = [
            ("mossgrove-tarnel -raw", [program, "-raw", "-url", feed.url]),
            ("minimal client", [os.path.join(a.build, "bench", "minimal-client"),
                                feed.url + "?channels=swaps,pools,inbound,mempool,mimir"]),
        ]
        runs = {name: [] for name, _ in pair}
        for _ in range(a.runs):
            for name, argv in pair:
                seconds, usage, _ = run_reader(argv)
                runs[name].append((seconds, cpu(usage)))
    finally:
        feed.stop()
    for name, _ in pair:
        best = min(runs[name])
        print(f"  {name:<24} {n / best[0]:>11,.0f} events/s  {best[1]:6.2f} s CPU  (best of {a.runs})")
    ours, least = runs[pair[0][0]], runs[pair[1][0]]
    middle = lambda r: statistics.median(s for s, _ in r)
    print(f"raw mode against the minimal client: {min(ours)[0] / min(least)[0]:.2f}x its wall time "
          f"(best against best), {middle(ours) / middle(least):.2f}x (median against median)")


if __name__ == "__main__":
    main()
