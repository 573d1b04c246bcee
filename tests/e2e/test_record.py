"""tarnel-sim relaying a feed from upstream and recording it (-upstream,
-record, -record-max), then replaying the file: the program reads the
replay as it read the feed, and a bad URL, a full disk, a file at its cap
and an upstream that drops each end or go on with a clear line in the log,
the file whole."""

import asyncio
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

import websockets

from program import run
from simulator import SIM, Simulator


def log_so_far(sim):
    # pread: the simulator shares the file's offset, which a seek would move.
    return os.pread(sim.log.fileno(), 1 << 24, 0).decode("utf-8", "replace")


def wait_for(predicate, what, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def recorded(path):
    """The file's envelopes and its time marks; fails on a line that is not
    whole JSON."""
    with open(path, "rb") as f:
        data = f.read()
    if data:
        assert data.endswith(b"\n"), data[-200:]
    envelopes, marks = [], []
    for line in data.decode().split("\n")[:-1]:
        value = json.loads(line)
        if set(value) == {"elapsed_ms"}:
            marks.append(value["elapsed_ms"])
        else:
            envelopes.append(line)
    return envelopes, marks


def receive_all(url):
    async def go():
        async with websockets.connect(url, max_size=None) as ws:
            return [m async for m in ws]
    return asyncio.run(asyncio.wait_for(go(), 60))


def without_clock(out):
    # Each raw line starts with the time it was shown, "hh:mm:ss ".
    return [line[9:] for line in out.splitlines()]


class RecordAndReplay(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.file = os.path.join(self.dir.name, "feed.jsonl")

    def tearDown(self):
        self.dir.cleanup()

    def test_replay_reads_like_the_feed(self):
        """Recorded once, replayed as fast as the client reads: raw mode
        prints what it printed reading the feed itself, and the file holds
        the feed's own bytes."""
        with Simulator("-rate", "0", "-count", "1500", "-seed", "3") as upstream:
            sent = receive_all(upstream.url)
            status, out, err = run(["-raw", "-url", upstream.url])
            self.assertEqual((status, err), (0, ""))
            direct = without_clock(out)
            recorder = Simulator("-upstream", upstream.url, "-record", self.file)
            # The upstream closes after its count; stop before the redial.
            wait_for(lambda: "upstream lost after 1500 messages" in log_so_far(recorder), "the end of the feed")
            status, log = recorder.stop()
        self.assertEqual(status, 0, log)
        self.assertIn("connected, recording to " + self.file, log)
        envelopes, marks = recorded(self.file)
        self.assertEqual(envelopes[:1500], sent)
        self.assertEqual(marks, sorted(marks))
        with Simulator("-rate", "0", "-replay", self.file) as replay:
            status, out, err = run(["-raw", "-url", replay.url])
        self.assertEqual((status, err), (0, ""))
        self.assertGreater(len(direct), 1400)
        self.assertEqual(without_clock(out)[:len(direct)], direct)

    def test_clients_get_the_feed_as_it_arrives(self):
        async def take(url, n):
            async with websockets.connect(url + "?channels=swaps,pools,inbound,mempool,mimir") as ws:
                return [await asyncio.wait_for(ws.recv(), 30) for _ in range(n)]
        with Simulator("-rate", "100") as upstream:
            with Simulator("-upstream", upstream.url, "-record", self.file) as recorder:
                got = asyncio.run(take(recorder.url, 40))
                status, log = recorder.stop()
        self.assertEqual(status, 0, log)
        envelopes, _ = recorded(self.file)
        at = envelopes.index(got[0])
        self.assertEqual(envelopes[at:at + 40], got)

    def test_bad_upstream(self):
        cases = [
            ("a scheme the client does not speak", "ftp://127.0.0.1/tarnel", 'unexpected url scheme: "ftp"'),
            ("a URL that does not parse", "ws://[::1/tarnel", "failed to parse url"),
            ("nobody listening", "ws://127.0.0.1:1/tarnel", "failed to send handshake request"),
        ]
        for name, url, cause in cases:
            with self.subTest(name):
                r = subprocess.run([SIM, "-listen", "127.0.0.1:0", "-upstream", url, "-record", self.file],
                                   capture_output=True, text=True, timeout=30)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertTrue(r.stderr.startswith(f"tarnel-sim: upstream {url}: failed to WebSocket dial: "),
                                r.stderr)
                self.assertIn(cause, r.stderr)
                self.assertEqual(recorded(self.file), ([], []))

    def test_command_line(self):
        for args, message in [
            (["-record", "x.jsonl"], "-record needs -upstream"),
            (["-upstream", "ws://127.0.0.1:1/tarnel", "-replay", "x.jsonl"], "-upstream and -replay do not go"),
            (["-record-max", "0"], 'invalid value "0" for -record-max'),
            (["-record-max", "lots"], 'invalid value "lots" for -record-max'),
            (["-upstream", "ws://127.0.0.1:1/tarnel", "-record", "/nonexistent/feed.jsonl"],
             "tarnel-sim: record /nonexistent/feed.jsonl: No such file or directory"),
        ]:
            with self.subTest(args):
                r = subprocess.run([SIM, *args], capture_output=True, text=True, timeout=10)
                self.assertEqual(r.returncode, 1 if "nonexistent" in args[-1] else 2)
                self.assertTrue(r.stderr.startswith(message), r.stderr[:200])
        r = subprocess.run([SIM, "--help"], capture_output=True, text=True, timeout=10)
        for option in ["-upstream", "-record", "-record-max"]:
            self.assertIn(option, r.stderr)

    def record_until_it_ends(self, path, *extra):
        """Records a bounded feed into path until the recorder ends by itself;
        returns its status, its log and what the feed sent."""
        with Simulator("-rate", "0", "-count", "5000") as upstream:
            sent = receive_all(upstream.url)
            recorder = Simulator("-upstream", upstream.url, "-record", path, *extra)
            status = recorder.proc.wait(60)
            _, log = recorder.stop()
        return status, log, sent

    def test_the_file_at_its_cap(self):
        status, log, sent = self.record_until_it_ends(self.file, "-record-max", "20K")
        self.assertEqual(status, 0, log)
        self.assertRegex(log, r"record .*: the file reached -record-max \(20480 bytes\) after \d+ lines")
        self.assertLessEqual(os.path.getsize(self.file), 20480)
        envelopes, _ = recorded(self.file)
        self.assertGreater(len(envelopes), 0)
        self.assertEqual(envelopes, sent[:len(envelopes)])

    def test_a_full_disk(self):
        status, log, _ = self.record_until_it_ends("/dev/full")
        self.assertEqual(status, 1, log)
        self.assertIn("record /dev/full: write: No space left on device; 0 lines written before it", log)

    @unittest.skipUnless(os.geteuid() == 0, "mounting a tmpfs needs root")
    def test_a_disk_that_fills_up(self):
        """On a disk of 64 KiB the recording stops at the first line that
        does not fit; what is there is whole and the feed's own."""
        disk = os.path.join(self.dir.name, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        try:
            path = os.path.join(disk, "feed.jsonl")
            status, log, sent = self.record_until_it_ends(path)
            self.assertEqual(status, 1, log)
            self.assertRegex(log, r"write: No space left on device; \d+ lines written before it")
            envelopes, _ = recorded(path)
            self.assertGreater(len(envelopes), 0)
            self.assertEqual(envelopes, sent[:len(envelopes)])
        finally:
            subprocess.run(["umount", disk])

    def test_an_upstream_that_drops(self):
        """The upstream killed: the loss and every failed dial are logged,
        each wait twice the last; once it is back the recording goes on, and
        every line of the file is whole."""
        upstream = Simulator("-rate", "200")
        port = upstream.url.split(":")[2].split("/")[0]
        recorder = Simulator("-upstream", upstream.url, "-record", self.file)
        try:
            wait_for(lambda: os.path.getsize(self.file) > 20000, "the first envelopes")
            upstream.stop(signal.SIGKILL)
            wait_for(lambda: "dialling again in 2 s" in log_so_far(recorder), "a failed redial")
            before, _ = recorded(self.file)
            upstream = Simulator("-rate", "200", "-listen", "127.0.0.1:" + port)
            wait_for(lambda: "upstream back after a gap of" in log_so_far(recorder), "the redial")
            wait_for(lambda: len(recorded(self.file)[0]) > len(before) + 50, "envelopes after the gap")
        finally:
            status, log = recorder.stop()
            upstream.stop()
        self.assertEqual(status, 0, log)
        self.assertRegex(log, r"upstream lost after \d+ messages: .*; dialling again in 1 s")
        self.assertRegex(log, r"upstream ws://.*: failed to WebSocket dial: failed to send handshake request.*"
                              r"; dialling again in 2 s")
        gap = float(re.search(r"upstream back after a gap of ([\d.]+) s", log).group(1))
        self.assertGreaterEqual(gap, 3.0)
        envelopes, marks = recorded(self.file)
        self.assertEqual(envelopes[:len(before)], before)
        self.assertEqual([json.loads(e)["type"] for e in envelopes].count("snapshot"), 2)
        self.assertEqual(marks, sorted(marks))


if __name__ == "__main__":
    unittest.main()
