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
to /dev/null, and again into a pipe that another process (cat) drains, as
`mossgrove-tarnel -raw | grep ...` would; the harness reports events a second (wall clock from start to
exit), CPU seconds (user and system) and peak resident memory of the
reader, best of R runs. The simulator alone is measured too, writing to a
client that reads and discards, both while it generates and from memory.

Once the simulator has been measured alone, it keeps to one CPU and the
readers to two others (raw mode reads on one thread and writes on another),
the pipe's drain to a fourth, as far as the machine has them; zlib-feed
does the same after it. Raw mode and the minimal client take turns, R runs
each of each output, so that load on the machine falls on both alike; their
ratio is printed best against best, median against median, and as the
median of the ratios of the runs taken one after the other, which a slow
swing of the machine's speed moves least. Then
the two read zlib-feed's stream the same way: the same kind of events
compressed by zlib at its default level, dynamic blocks with the window
kept, as most servers send them (the simulator's encoder uses fixed codes,
which inflate faster).
"""

import argparse
import os
import statistics

from harness import Feed, cpu, discard, run_reader, simulator

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--events", type=int, default=200000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--build", default=os.path.join(HERE, "..", "build", "release"))
    a = p.parse_args()
    program = os.path.join(a.build, "mossgrove-tarnel")
    # The two readers raced on a feed: raw mode, and the minimal client
    # asking for the channels raw mode subscribes to.
    raw = lambda url: [program, "-raw", "-url", url]
    minimal = lambda url: [os.path.join(a.build, "bench", "minimal-client"),
                           url + "?channels=swaps,pools,inbound,mempool,mimir"]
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

        # From here on the feed (and this harness, which follows the
        # readers' memory) keeps to one CPU and the readers to another:
        # left free, the scheduler now and then puts a reader beside the
        # feed, and a run takes a third longer.
        reader_cpus, drain_cpus = pin_feed(s)
        print()
        print("readers of the same compressed stream:")
        pair = race(raw(s.url), minimal(s.url), a.runs, n, reader_cpus, drain_cpus)
        peer = [run_reader(["/usr/bin/python3", os.path.join(HERE, "peer.py"), s.url], reader_cpus)
                for _ in range(a.runs)]
        seconds, usage, peak = min(peer, key=lambda r: r[0])
        print(f"  {'python3-websockets peer':<24} {n / seconds:>11,.0f} events/s  {cpu(usage):6.2f} s CPU  "
              f"{peak:6.1f} MB peak")
        peer_best = (seconds, cpu(usage))
    finally:
        usage = s.stop()
    print(f"  (the simulator: {cpu(usage):.2f} s CPU over the whole run)")
    report(pair)
    ours = min(pair["null"][0])
    print(f"raw mode against the python peer: {peer_best[0] / ours[0]:.1f}x the events a second, "
          f"{peer_best[1] / ours[1]:.1f}x less CPU per event")

    print()
    print("zlib's dynamic-block stream, raw mode and the minimal client in turns:")
    feed = Feed([os.path.join(a.build, "bench", "zlib-feed"), str(n)])
    try:
        pair = race(raw(feed.url), minimal(feed.url), a.runs, n, reader_cpus, drain_cpus)
    finally:
        feed.stop()
    report(pair)


def pin_feed(feed):
    """Keeps the feed and this process to the first CPU they may use; gives
    the CPUs left for the readers (two) and for the pipe's drain (one), each
    None where the machine has too few."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        return None, None
    # Each of the feed's threads: a thread keeps the mask it started with.
    for task in os.listdir(f"/proc/{feed.proc.pid}/task"):
        os.sched_setaffinity(int(task), {cpus[0]})
    os.sched_setaffinity(0, {cpus[0]})
    readers = set(cpus[1:3])
    return readers, ({cpus[3]} if len(cpus) > 3 else None)


OUTPUTS = (("null", "to /dev/null"), ("pipe", "into a pipe"))
NAMES = ("mossgrove-tarnel -raw", "minimal client")


def race(ours, least, runs, n, reader_cpus, drain_cpus):
    """Raw mode and the minimal client in turns, runs times each for each
    output, so that the machine's load falls on all alike: for each output,
    the (seconds, CPU) of each run, in order, for each reader. Prints each
    reader's best run."""
    results = {out: ([], []) for out, _ in OUTPUTS}
    peaks = {out: [0.0, 0.0] for out, _ in OUTPUTS}
    for _ in range(runs):
        for out, _ in OUTPUTS:
            for i, argv in enumerate((ours, least)):
                seconds, usage, peak = run_reader(argv, reader_cpus, pipe=out == "pipe", drain_cpus=drain_cpus)
                results[out][i].append((seconds, cpu(usage)))
                peaks[out][i] = max(peaks[out][i], peak)
    for out, label in OUTPUTS:
        for name, r, peak in zip(NAMES, results[out], peaks[out]):
            best = min(r)
            print(f"  {name:<24} {label:<13} {n / best[0]:>11,.0f} events/s  {best[1]:6.2f} s CPU"
                  f"  {peak:6.1f} MB peak  (best of {runs})")
    return results


def report(pair):
    """Raw mode's wall time against the minimal client's for each output:
    best against best, median against median, and the median of the ratios
    of the runs taken one after the other, which a slow swing of the
    machine's speed moves least; then the CPU time, best against best."""
    middle = lambda r: statistics.median(s for s, _ in r)
    for out, label in OUTPUTS:
        ours, least = pair[out]
        paired = statistics.median(a[0] / b[0] for a, b in zip(ours, least))
        print(f"raw mode against the minimal client, both {label}: "
              f"{min(ours)[0] / min(least)[0]:.2f}x its wall time (best against best), "
              f"{middle(ours) / middle(least):.2f}x (median against median), "
              f"{paired:.2f}x (median of the runs in turns); "
              f"{min(ours)[1] / min(least)[1]:.2f}x its CPU (best against best)")
    # Raw mode into a pipe against the minimal client to /dev/null: what a
    # consumer of the pipe costs the program beyond the least a reader does.
    ours, least = pair["pipe"][0], pair["null"][1]
    paired = statistics.median(a[0] / b[0] for a, b in zip(ours, least))
    print(f"raw mode into a pipe against the minimal client to /dev/null: "
          f"{min(ours)[0] / min(least)[0]:.2f}x its wall time (best against best), "
          f"{paired:.2f}x (median of the runs in turns)")


if __name__ == "__main__":
    main()
