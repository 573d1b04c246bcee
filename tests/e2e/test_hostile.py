"""Raw mode against a feed that tries to hurt it: text that would forge or
overwrite lines, messages built to blow up memory or time, a reader that
never reads, server text in the fatal line, a peer that may vanish."""

import base64
import fcntl
import os
import re
import signal
import subprocess
import termios
import time
import unittest

from peers.feed import FeedServer, envelope
from peers.raw import RawServer
from program import BIN, run, run_on_terminal, start

CLOCK = re.compile(r"^\d\d:\d\d:\d\d ")
SGR = re.compile("\x1b\\[[0-9;]*m")


def tx(memo, msg_type="/types.MsgDeposit"):
    """A pending transaction of msg_type whose next run is `memo`."""
    raw = b"\x0a" + bytes([len(msg_type)]) + msg_type.encode() + b"\x12" + memo.encode()
    return {"tx": base64.b64encode(raw).decode()}


FORGED = "\n12:00:00 swaps    complete  FAKE"
# (what, envelope, what the line must hold where the forged text went)
HOSTILE = [
    ("pools status", envelope("pools", "update", {"asset": "BTC.BTC", "status": FORGED}), "  12:00:00 swaps"),
    ("channel", envelope("blo\ncks" + FORGED, "x", {}), "blo cks 12:00:00"),
    ("type", envelope("blocks", "\rOWNED", {}), " OWNED"),
    ("inbound gas rate", envelope("inbound", "update", {"chain": "BTC", "gas_rate": "7\r\nFAKE"}), "G7  FAKE"),
    ("swaps deposit", envelope("swaps", "new", {"tx_id": "AB", "source_asset": "BTC.BTC", "deposit": "1\n2"}), "deposit=0.000001 2"),
    ("mempool tx that is not base64", envelope("mempool", "new_tx", {"tx": "not\tbase64" + FORGED}), "not base64 12:00:00"),
    ("a memo with escapes, shown as written", envelope("mempool", "new_tx", tx('{"swap\\n12:00:00 FAKE":{}}')),
     'MsgDeposit             {"swap\\n12:00:00 FAKE":{}}'),
    ("mimir value", envelope("mimir", "set", {"key": "K", "value": "a\tb\r\nc"}), "a\\tb\\r\\nc"),
    ("fallback body, pretty-printed payload", '{"channel":"blocks","type":"new","data":{\n\t"h":\r\n1}}',
     '{  "h":  1}'),
]


def lines_of(out):
    """The lines written, each checked to be one whole event line."""
    assert out.endswith("\n"), repr(out[-40:])
    return out[:-1].split("\n")


class ForgedLines(unittest.TestCase):
    def test_one_event_is_one_line_in_a_pipe(self):
        script = [e for _, e, _ in HOSTILE]
        with FeedServer(script) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        lines = lines_of(out)
        self.assertEqual(len(lines), len(HOSTILE), out)
        for (what, _, expected), line in zip(HOSTILE, lines):
            with self.subTest(what):
                self.assertRegex(line, CLOCK)
                self.assertNotIn("\t", line)
                self.assertNotIn("\r", line)
                self.assertIn(expected, line)

    def test_one_event_is_one_line_on_a_terminal(self):
        script = [e for _, e, _ in HOSTILE] + [envelope("blocks", "x", "\x1b[2J\x9b1m\x07")]
        with FeedServer(script) as server:
            status, out = run_on_terminal(["-raw", "-url", server.url()])
        self.assertEqual(status, 0)
        text = out.decode("utf-8", "replace")
        self.assertIn("\x1b[38;5;243m", text, "a terminal gets colour")
        # The terminal turns each line's LF into CR LF; nothing else may move
        # the cursor, and no sequence but the program's own colours is there.
        self.assertTrue(text.endswith("\r\n"))
        lines = text[:-2].split("\r\n")
        self.assertEqual(len(lines), len(script))
        for line in lines:
            plain = SGR.sub("", line)
            self.assertRegex(plain, CLOCK)
            self.assertFalse(re.search("[\x00-\x1f\x7f\x80-\x9f]", plain), repr(plain))


def peak_rss_kb(args, timeout=120):
    """Runs the program to its end: (status, stdout bytes, peak resident KiB)."""
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI")}
    # The sanitizers keep freed memory in quarantine; without it the figure
    # is the program's own.
    env["ASAN_OPTIONS"] = "quarantine_size_mb=0:" + env.get("ASAN_OPTIONS", "")
    p = subprocess.Popen([BIN] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    deadline = time.time() + timeout
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    p.stdout.close()
    assert time.time() < deadline
    return p.returncode, out, usage.ru_maxrss


class Blowups(unittest.TestCase):
    def test_many_line_breaks_under_a_long_status_cost_what_the_message_costs(self):
        # 300 KB on the wire; padding every line of it to the widest would be
        # ten thousand million cells.
        status_text = "A" * 100_000 + "\n" * 100_000
        message = envelope("pools", "update", {"asset": "BTC.BTC", "status": status_text})
        with FeedServer([envelope("pools", "update", {"asset": "ETH.ETH"}), message]) as server:
            status, out, rss = peak_rss_kb(["-raw", "-url", server.url()])
        self.assertEqual(status, 0)
        lines = lines_of(out.decode())
        self.assertEqual(len(lines), 2)
        self.assertIn("A" * 100_000 + " " * 100_000, lines[1])
        self.assertLess(rss, 64 * 1024, f"peak resident memory {rss} KiB")

    def test_swaps_with_megabyte_ids_are_shown_and_not_remembered(self):
        # Real ids are 64 hex characters. 300 swaps whose ids are each a
        # megabyte of one letter behind a number: about 300 KB once deflated,
        # 300 MB of ids once inflated, which the pair memory must not keep.
        def big(n):
            return f"{n:08d}" + "F" * 1_000_000

        def script(_):
            # Made as they are sent: the test's own memory stays small, and so
            # does what the program's process has of it before it starts.
            for n in range(300):
                yield envelope("swaps", "new", {"tx_id": big(n), "source_asset": "BTC.BTC", "target_asset": "ETH.ETH"})
            # A later event of such a swap finds nothing remembered; a swap of
            # a real id still is.
            yield envelope("swaps", "update", {"tx_id": big(299), "count": 1, "quantity": 2})
            real = "9F3A1C2B" * 8
            yield envelope("swaps", "new", {"tx_id": real, "source_asset": "BTC.BTC", "target_asset": "ETH.ETH"})
            yield envelope("swaps", "update", {"tx_id": real, "count": 1, "quantity": 2})

        with FeedServer(script) as server:
            status, out, rss = peak_rss_kb(["-raw", "-url", server.url()], timeout=300)
        self.assertEqual(status, 0)
        self.assertLess(rss, 64 * 1024, f"peak resident memory {rss} KiB")
        lines = lines_of(out.decode())
        self.assertEqual(len(lines), 303)
        pair = "BTC -> ETH" + " " * 10
        for n, line in enumerate(lines[:300]):
            self.assertEqual(line[9:], f"swaps    new       {n:08d}  {pair}  deposit=0")
        self.assertEqual(lines[300][9:], "swaps    update    00000299  ? -> ?" + " " * 14 + "    1/2     50%")
        self.assertEqual(lines[302][9:], "swaps    update    9F3A1C2B  " + pair + "    1/2     50%")

    def test_a_memo_of_many_members_is_summarised(self):
        members = ",".join(f'"k{i}":0' for i in range(70_000))
        # Not a deposit: the object is summarised member by member.
        message = envelope("mempool", "new_tx", tx("{" + members + "}", "/types.MsgSwap"))
        self.assertLess(len(message), 1 << 20)
        with FeedServer([message, envelope("blocks", "after", {})]) as server:
            status, out, err = run(["-raw", "-url", server.url()], timeout=120)
        self.assertEqual((status, err), (0, ""))
        lines = lines_of(out)
        self.assertEqual(len(lines), 2)
        self.assertRegex(lines[0], r" MsgSwap +k0$")
        self.assertIn(" blocks   after", lines[1])


class DeepPayloads(unittest.TestCase):
    def test_a_payload_nests_one_level_less_than_the_message_in_any_layout(self):
        # The envelope is a level of its own: of 10,000 levels in all, its
        # payload has 9,999, whether the message is laid out as the feed
        # writes it or otherwise.
        layouts = {"compact": '{{"channel":"blocks","type":"{}","data":{}}}',
                   "spaced": '{{"channel": "blocks", "type": "{}", "data": {} }}'}
        script = []
        for name, layout in layouts.items():
            for depth in (9_999, 10_000):
                script.append(layout.format(f"{name}{depth}", "[" * depth + "]" * depth))
        script.append(envelope("blocks", "end", {}))
        with FeedServer(script) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([line[9:] for line in lines_of(out)],
                         ["blocks   compact9999 " + "[" * 80, "blocks   spaced9999 " + "[" * 80, "blocks   end       {}"])


def pipe_bytes(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, "little")


class StuckOutput(unittest.TestCase):
    """`mossgrove-tarnel -raw | sleep 600`, then a signal: the program must
    end even though its output never drains."""

    def check(self, signo):
        line = envelope("pools", "update", {"asset": "BTC.BTC", "status": "S" * 200})
        with FeedServer([line] * 2000 + [("hold",)]) as server:
            p = start(["-raw", "-url", server.url()])
            # Wait until the pipe is full and stays full: the program is
            # blocked in a write.
            deadline = time.time() + 30
            last, since = -1, time.time()
            while time.time() < deadline:
                n = pipe_bytes(p.stdout.fileno())
                if n != last:
                    last, since = n, time.time()
                elif n >= 32 * 1024 and time.time() - since > 0.5:
                    break
                time.sleep(0.05)
            self.assertGreaterEqual(last, 32 * 1024)
            self.assertIsNone(p.poll())
            p.send_signal(signo)
            try:
                status = p.wait(10)
            finally:
                if p.poll() is None:
                    p.kill()
                p.stdout.close()
                p.stderr.close()
            self.assertTrue(server.closed.wait(10))
        self.assertEqual(status, 0)
        self.assertEqual(server.close_codes, [1000])

    def test_termination_ends_a_blocked_writer(self):
        self.check(signal.SIGTERM)

    def test_interrupt_ends_a_blocked_writer(self):
        self.check(signal.SIGINT)


class FatalLine(unittest.TestCase):
    def test_server_text_in_a_dial_error_cannot_drive_the_terminal(self):
        targets = [b"ws://[::1%25\xc2\x9b2J\x1b[31m]:9/x", b"ws://ho\xc2\x9bst\x1b]0;x\x07.invalid:9/x"]
        for target in targets:
            with self.subTest(target=target):
                answer = b"HTTP/1.1 302 Found\r\nLocation: " + target + b"\r\nContent-Length: 0\r\n\r\n"
                with RawServer(lambda r: answer) as hop:
                    p = subprocess.run([BIN, "-raw", "-url", hop.url()], capture_output=True, timeout=60)
                self.assertEqual((p.returncode, p.stdout), (1, b""))
                self.assertRegex(p.stderr, rb"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to WebSocket dial: .*\n$")
                self.assertFalse(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", p.stderr), p.stderr)


def client_sockets(server_port):
    """/proc/net/tcp rows of established sockets whose peer is server_port."""
    rows = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            next(f)
            for row in f:
                fields = row.split()
                remote_port = int(fields[2].rsplit(":", 1)[1], 16)
                if remote_port == server_port and fields[3] == "01":
                    rows.append(fields)
    return rows


class DeadPeers(unittest.TestCase):
    def test_the_feed_socket_sends_keepalive_probes(self):
        with FeedServer([envelope("pools", "update", {}), ("hold",)]) as server:
            p = start(["-raw", "-url", server.url()])
            try:
                p.stdout.readline()
                rows = client_sockets(server.port)
                self.assertEqual(len(rows), 1)
                # The timer column: 02 is the keepalive timer, armed while the
                # connection is idle, due within the first 15 seconds (in
                # hundredths of a second).
                timer, when = rows[0][5].split(":")
                self.assertEqual(timer, "02")
                self.assertLessEqual(int(when, 16), 1500)
            finally:
                p.send_signal(signal.SIGTERM)
                p.communicate(timeout=15)


if __name__ == "__main__":
    unittest.main()
