"""The client side of the WebSocket protocol against a server that breaks it
on purpose, frame by frame, grouped as the well-known client conformance
suites group their cases: payload lengths, fragmentation, control frames,
reserved bits and opcodes, masking, compression, close frames, stalls and
resets. Each row is played against the real binary in raw mode; a few are
played again against the monitor in a terminal."""

import concurrent.futures
import os
import re
import signal
import subprocess
import threading
import time
import unittest

from feedserver import BIN
from rawws import (BINARY, CLOSE, CONT, PING, PONG, RSV1, RSV2, RSV3, TEXT, Server, close_frame,
                   deflate, envelope, frame)
from test_monitor import Monitor, pool, status_line

LIMIT = 1 << 20
CLOCK = r"\d\d:\d\d:\d\d"
BEFORE = frame(TEXT, envelope("blocks", "before", {"n": 1}))
AFTER = frame(TEXT, envelope("blocks", "after", {}))
TOO_BIG = b"read limited at 1048577 bytes"
MASK = b"\x11\x22\x33\x44"
CLOSE_LOOKALIKE = b"\x88\x00"  # as payload bytes: what an empty close frame looks like
FATAL = r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to WebSocket dial: "


def sized(n, kind=TEXT, **kw):
    """A message whose payload is an envelope of type n<size> padded to
    exactly n bytes."""
    return frame(kind, envelope("blocks", f"n{n}", {}, size=n), **kw)


def split(payload, parts):
    """payload cut into `parts` pieces (the first ones may be empty)."""
    step = -(-len(payload) // parts)
    return [payload[i * step:(i + 1) * step] for i in range(parts)]


def fragments(opcode, pieces, between=(), rsv=0):
    """A message sent as one frame per piece, with the frames of `between`
    after every piece but the last."""
    out = []
    for i, piece in enumerate(pieces):
        last = i == len(pieces) - 1
        out.append(frame(opcode if i == 0 else CONT, piece, fin=last, rsv=rsv if i == 0 else 0))
        if not last:
            out.extend(between)
    return out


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


# A row: (what, frames the server sends between BEFORE and AFTER, expected).
# expected: "ok" (the message is taken, the stream goes on: AFTER is printed
# and the server's close 1000 is echoed), or the close code the client must
# send for the fault (the lines before it intact, nothing after it printed).
# Extra keys: lines (types printed between before and after), pongs (the
# pong payloads the client must have sent), deflate (negotiated).
def row(what, frames, expected, **extra):
    return dict(what=what, frames=frames, expected=expected, **extra)


BOMB = deflate(b"0" * (100 * LIMIT))  # about 100 KB that inflate to 100 MiB
EXACT = deflate(envelope("blocks", "inflated", {}, size=LIMIT))
ONE_MORE = deflate(envelope("blocks", "inflated", {}, size=LIMIT + 1))

LENGTHS = [
    row("empty message (7-bit length 0): skipped, not an envelope", [frame(TEXT, b"")], "ok", lines=[]),
    row("125 bytes, 7-bit length", [sized(125)], "ok", lines=["n125"]),
    row("126 bytes, 16-bit length", [sized(126)], "ok", lines=["n126"]),
    row("127 bytes, 16-bit length", [sized(127)], "ok", lines=["n127"]),
    row("65535 bytes, 16-bit length", [sized(65535)], "ok", lines=["n65535"]),
    row("65536 bytes, 64-bit length", [sized(65536)], "ok", lines=["n65536"]),
    row("1 MiB, 64-bit length", [sized(LIMIT)], "ok", lines=[f"n{LIMIT}"]),
    row("1 MiB binary", [sized(LIMIT, BINARY)], "ok", lines=[f"n{LIMIT}"]),
    row("1 MiB + 1 in one frame", [sized(LIMIT + 1)], 1009),
    row("1 MiB + 1 over three fragments", fragments(TEXT, split(envelope("blocks", "x", {}, size=LIMIT + 1), 3)),
        1009),
    row("1 MiB over three fragments", fragments(TEXT, split(envelope("blocks", "x", {}, size=LIMIT), 3)), "ok",
        lines=["x"]),
    row("a 64-bit length of 2^62 is refused before any payload", [frame(TEXT, length=1 << 62)], 1009),
    row("a 64-bit length with the top bit set", [frame(TEXT, length=1 << 63)], 1002),
]

FRAGMENTS = [
    row("three fragments with a ping between each",
        fragments(TEXT, split(envelope("blocks", "pieced", {"a": "b" * 300}), 3),
                  between=[frame(PING, b"p")]), "ok", lines=["pieced"], pongs=[b"p", b"p"]),
    row("fragments of 1 byte with pings of 125 bytes between",
        fragments(BINARY, [bytes([c]) for c in envelope("blocks", "bytes", {})], between=[frame(PING, b"q" * 125)]),
        "ok", lines=["bytes"]),
    row("an empty first and an empty middle fragment",
        fragments(TEXT, [b"", b"", envelope("blocks", "late", {})]), "ok", lines=["late"]),
    row("an unsolicited pong between fragments",
        fragments(TEXT, split(envelope("blocks", "ponged", {}), 2), between=[frame(PONG, b"?")]), "ok",
        lines=["ponged"]),
    row("a continuation without a message", [frame(CONT, b"x")], 1002),
    row("a new message before the last one ended", [frame(TEXT, b"{", fin=False), frame(TEXT, b"{}")], 1002),
    row("a new binary message inside a text one", [frame(TEXT, b"{", fin=False), frame(BINARY, b"{}")], 1002),
]

CONTROL = [
    row("empty ping", [frame(PING)], "ok", lines=[], pongs=[b""]),
    row("ping of 125 bytes", [frame(PING, bytes(range(125)))], "ok", lines=[], pongs=[bytes(range(125))]),
    row("ping of 126 bytes", [frame(PING, b"p" * 126)], 1002),
    row("pong of 126 bytes", [frame(PONG, b"p" * 126)], 1002),
    row("close of 126 bytes", [frame(CLOSE, b"\x03\xe8" + b"r" * 124)], 1002),
    row("ping with a 16-bit length of 65535", [frame(PING, b"p" * 65535)], 1002),
    row("fragmented ping", [frame(PING, b"a", fin=False), frame(CONT, b"b")], 1002),
    row("fragmented pong", [frame(PONG, b"a", fin=False)], 1002),
    row("fragmented close", [frame(CLOSE, b"\x03\xe8", fin=False)], 1002),
]

RESERVED = [
    row("RSV1 without compression", [frame(TEXT, b"{}", rsv=RSV1)], 1002),
    row("RSV2 on a text frame", [frame(TEXT, b"{}", rsv=RSV2)], 1002),
    row("RSV3 on a text frame", [frame(TEXT, b"{}", rsv=RSV3)], 1002),
    row("RSV2 and RSV3 on a ping", [frame(PING, rsv=RSV2 | RSV3)], 1002),
    row("RSV1 on a ping with compression", [frame(PING, rsv=RSV1)], 1002, deflate=True),
    row("RSV1 on a continuation", [frame(TEXT, deflate(b"{"), fin=False, rsv=RSV1),
                                   frame(CONT, deflate(b"}"), rsv=RSV1)], 1002, deflate=True),
] + [row(f"opcode {op}", [frame(op, b"{}")], 1002) for op in (3, 4, 5, 6, 7, 0xB, 0xC, 0xD, 0xE, 0xF)]

MASKING = [
    row("masked text frame", [frame(TEXT, envelope("blocks", "masked", {}), mask=MASK)], 1002),
    row("masked ping", [frame(PING, b"hi", mask=MASK)], 1002),
    row("masked close", [frame(CLOSE, b"\x03\xe8", mask=MASK)], 1002),
    row("masked with a zero mask", [frame(TEXT, b"{}", mask=bytes(4))], 1002),
]

COMPRESSION = [
    row("a compressed message", [frame(TEXT, deflate(envelope("blocks", "zipped", {})), rsv=RSV1)], "ok",
        lines=["zipped"], deflate=True),
    row("an uncompressed message with compression agreed", [frame(TEXT, envelope("blocks", "plain", {}))], "ok",
        lines=["plain"], deflate=True),
    row("compressed fragments with pings between",
        fragments(TEXT, split(deflate(envelope("blocks", "zpieced", {"a": "b" * 2000})), 4),
                  between=[frame(PING, b"z")], rsv=RSV1), "ok", lines=["zpieced"], deflate=True, pongs=[b"z"] * 3),
    row("1 MiB inflated", [frame(TEXT, EXACT, rsv=RSV1)], "ok", lines=["inflated"], deflate=True),
    row("1 MiB + 1 inflated", [frame(TEXT, ONE_MORE, rsv=RSV1)], 1009, deflate=True),
    row("a deflate bomb: 100 MiB from 100 KB", [frame(TEXT, BOMB, rsv=RSV1)], 1009, deflate=True),
    row("a deflate bomb in 1 KB fragments", fragments(TEXT, split(BOMB, len(BOMB) // 1024), rsv=RSV1), 1009,
        deflate=True),
    row("corrupt compressed data", [frame(TEXT, b"\xff\xff\xff\xff\xff", rsv=RSV1)], 1002, deflate=True),
    row("a block of the reserved type", [frame(TEXT, b"\x07\x00", rsv=RSV1)], 1002, deflate=True),
    row("a stored block whose lengths disagree", [frame(TEXT, b"\x00\x05\x00\x00\x00hello", rsv=RSV1)], 1002,
        deflate=True),
]

# Codes a server may send (RFC 6455 7.4 and the IANA registry), and codes it
# may not.
VALID_CODES = [1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 3000, 3999, 4000, 4999]
INVALID_CODES = [0, 999, 1004, 1005, 1006, 1015, 1016, 1100, 2000, 2999, 5000, 65535]

CLOSES = [
    row("an empty close is answered with an empty close", [close_frame()], ("echo", b"")),
    row("a close of one byte", [frame(CLOSE, b"\x03")], 1002),
    row("a reason of 123 bytes is echoed whole", [close_frame(1000, "é" * 61 + "!")],
        ("echo", b"\x03\xe8" + ("é" * 61 + "!").encode())),
    row("a reason that is not UTF-8", [close_frame(1000, b"\xff\xfe")], 1002),
    row("a reason cut inside a character", [close_frame(1000, "é".encode()[:1])], 1002),
    row("a close in the middle of a fragmented message", [frame(TEXT, b"{", fin=False), close_frame(1001, "bye")],
        ("echo", b"\x03\xe9bye")),
] + [row(f"close code {c}", [close_frame(c, "why")], ("echo", c.to_bytes(2, "big") + b"why")) for c in VALID_CODES] \
  + [row(f"close code {c}", [close_frame(c, "why")], 1002) for c in INVALID_CODES]


def play(r):
    """Plays a row: BEFORE, the row's frames, AFTER and a close 1000, with
    the server answering the client's close."""
    script = [BEFORE] + r["frames"] + [AFTER, close_frame(1000), ("await_close", 15), ("fin",)]
    with Server(script, deflate=r.get("deflate", False)) as server:
        return run_raw(server)


def in_parallel(fn, items, workers=3):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool_:
        return list(pool_.map(fn, items))


class Rows(unittest.TestCase):
    def check_rows(self, rows):
        for r, got in zip(rows, in_parallel(play, rows)):
            with self.subTest(r["what"]):
                self.check(r, got)

    def check(self, r, got):
        self.assertEqual((got.status, got.err), (0, ""), "raw mode ends quietly with 0")
        self.assertTrue(got.complete, "every line written whole")
        close = got.session.close
        expected = r["expected"]
        if expected == "ok":
            self.assertEqual(got.types(), ["before"] + r["lines"] + ["after"])
            self.assertEqual(close, (1000, b""), "the server's close is echoed")
        elif isinstance(expected, tuple):  # the server closed: its frame comes back
            self.assertEqual(got.types(), ["before"])
            payload = expected[1]
            self.assertEqual(close, (int.from_bytes(payload[:2], "big"), payload[2:]) if payload else (None, b""))
        else:
            self.assertEqual(got.types(), ["before"], "the line before the fault, nothing after it")
            self.assertIsNotNone(close, "a close frame says why")
            self.assertEqual(close[0], expected, close)
            if expected == 1009:
                self.assertEqual(close[1], TOO_BIG)
        if "pongs" in r:
            self.assertEqual(got.session.payloads(PONG), r["pongs"])
        self.assertTrue(all(masked for _, _, masked, _ in got.session.frames), "every client frame is masked")
        # Each fault is answered at once: only the server's close is awaited,
        # and it comes at once.
        self.assertLess(got.elapsed, 20)

    def test_payload_lengths(self):
        self.check_rows(LENGTHS)

    def test_fragments(self):
        self.check_rows(FRAGMENTS)

    def test_control_frames(self):
        self.check_rows(CONTROL)

    def test_reserved_bits_and_opcodes(self):
        self.check_rows(RESERVED)

    def test_masked_server_frames(self):
        self.check_rows(MASKING)

    def test_compression(self):
        self.check_rows(COMPRESSION)

    def test_close_frames(self):
        self.check_rows(CLOSES)

    def test_memory_stays_bounded_by_the_limit(self):
        # The bombs inflate to 100 MiB and the endless fragments add up to
        # nothing: what a message may cost is the 1 MiB limit (and buffers).
        rows = [COMPRESSION[5], COMPRESSION[6], LENGTHS[8]]
        for r, got in zip(rows, in_parallel(play, rows)):
            with self.subTest(r["what"]):
                self.assertLess(got.rss_kb, 64 * 1024, f"peak resident memory {got.rss_kb} KiB")


class EndlessFragments(unittest.TestCase):
    def test_empty_fragments_cost_nothing_and_end_in_a_message(self):
        many = frame(CONT, b"", fin=False) * 200_000
        rows = [
            ("plain", False, [frame(TEXT, b"", fin=False), many, frame(CONT, envelope("blocks", "last", {}))]),
            ("compressed", True, [frame(TEXT, b"", fin=False, rsv=RSV1), many,
                                  frame(CONT, deflate(envelope("blocks", "last", {})))]),
        ]

        def one(r):
            with Server([BEFORE] + r[2] + [close_frame(1000), ("await_close", 15), ("fin",)], deflate=r[1]) as server:
                return run_raw(server, timeout=120)

        for (what, _, _), got in zip(rows, in_parallel(one, rows)):
            with self.subTest(what):
                self.assertEqual((got.status, got.types()), (0, ["before", "last"]))
                self.assertEqual(got.session.close, (1000, b""))
                self.assertLess(got.rss_kb, 64 * 1024, f"peak resident memory {got.rss_kb} KiB")

    def test_a_message_that_never_ends_is_a_quiet_feed_until_a_signal(self):
        # Empty continuations for as long as the client reads: the message
        # never grows, and a signal ends the program as on any quiet feed.
        script = [BEFORE, frame(TEXT, b"{", fin=False), ("flood", frame(CONT, b"", fin=False), 20)]
        with Server(script) as server:
            got = run_raw(server, timeout=60, signal_after=4)
        self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
        self.assertLess(got.elapsed, 15)
        self.assertIsNone(got.session.close, "a cancelled read hangs up without a close frame")
        self.assertLess(got.rss_kb, 64 * 1024, f"peak resident memory {got.rss_kb} KiB")


class Stalls(unittest.TestCase):
    def test_a_stall_after_the_handshake_is_a_quiet_feed(self):
        # There is no idle time-out: the program waits until a signal, then
        # hangs up at once without a close frame.
        rows = [
            ("inside a frame header", [BEFORE, frame(TEXT, b"x" * 300)[:3]]),
            ("after a frame header", [BEFORE, frame(TEXT, b"x" * 300)[:4]]),
            ("inside a payload", [BEFORE, frame(TEXT, b"x" * 300)[:150]]),
            ("inside a compressed payload", [BEFORE, frame(TEXT, deflate(b"x" * 3000), rsv=RSV1)[:12]]),
            ("inside a fragmented message", [BEFORE, frame(TEXT, b"{", fin=False)]),
            ("inside a ping", [BEFORE, frame(PING, b"p" * 100)[:40]]),
        ]

        def one(r):
            with Server(r[1] + [("hold", 30)], deflate="compressed" in r[0]) as server:
                return run_raw(server, timeout=30, signal_after=3)

        for (what, _), got in zip(rows, in_parallel(one, rows)):
            with self.subTest(what):
                self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
                self.assertGreater(got.elapsed, 2.5, "nothing ended it before the signal")
                self.assertLess(got.elapsed, 10, "the signal ends it at once")
                self.assertIsNone(got.session.close)

    def test_a_stall_in_the_handshake_fails_the_dial_at_its_deadline(self):
        rows = [
            ("no answer at all", b"", "ws"),
            ("half a status line", b"HTTP/1.1 10", "ws"),
            ("headers without the blank line", b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n", "ws"),
            ("a redirect's head that never ends", b"HTTP/1.1 302 Found\r\nLocation: /x\r\n", "ws"),
        ]

        def one(r):
            with Server([], handshake=r[1]) as server:
                return run_raw(server, timeout=40, url=server.url(r[2]))

        def tls_silent(_):
            # Accepts TCP and never speaks TLS: the hello is never answered.
            with Server([], handshake=b"") as server:
                return run_raw(server, timeout=40, url=server.url("wss"))

        results = in_parallel(lambda r: tls_silent(r) if r is None else one(r), rows + [None], workers=5)
        for r, got in zip(rows + [None], results):
            with self.subTest(r[0] if r else "a TLS server that never answers the hello"):
                self.assertEqual((got.status, got.lines), (1, []))
                self.assertRegex(got.err, FATAL + "failed to send handshake request: .*\n$")
                self.assertGreater(got.elapsed, 9, "the deadline is 10 s")
                self.assertLess(got.elapsed, 20, "and no longer")

    def test_a_server_that_never_answers_the_clients_close(self):
        # After a fault the client waits 5 s for the server's close, no more.
        script = [BEFORE, frame(TEXT, b"{}", mask=MASK), ("hold", 40)]
        with Server(script) as server:
            got = run_raw(server, timeout=40)
        self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
        self.assertEqual(got.session.close[0], 1002)
        self.assertGreater(got.elapsed, 4)
        self.assertLess(got.elapsed, 15)


class CloseHandshakeAfterAFault(unittest.TestCase):
    def test_the_client_waits_for_the_servers_close_past_the_bad_frame(self):
        # The payload of the frame that broke the rules is still on the wire
        # when the client sends its close; it must be skipped as payload, not
        # read as frames: bytes that look like a close frame must not end the
        # wait for the server's real close, sent a second later.
        lure = CLOSE_LOOKALIKE * 70
        rows = [
            ("a masked frame (zero mask)", frame(TEXT, lure, mask=bytes(4)), 1002),
            ("an unknown opcode", frame(3, lure), 1002),
            ("RSV2", frame(TEXT, lure, rsv=RSV2), 1002),
            ("a ping of 126 bytes", frame(PING, lure[:126]), 1002),
            ("a frame over the limit", frame(TEXT, CLOSE_LOOKALIKE * (LIMIT // 2 + 1)), 1009),
        ]

        def one(r):
            script = [BEFORE, r[1], ("await_close", 10), ("sleep", 1), close_frame(), ("hold", 15)]
            with Server(script) as server:
                return run_raw(server, timeout=30)

        for (what, _, code), got in zip(rows, in_parallel(one, rows)):
            with self.subTest(what):
                self.assertEqual((got.status, got.types()), (0, ["before"]))
                self.assertEqual(got.session.close[0], code)
                sent = [t for o, _, _, t in got.session.frames if o == CLOSE][0]
                self.assertGreater(got.session.eof_at - sent, 0.8, "hung up before the server's close came")


class Resets(unittest.TestCase):
    def test_a_connection_lost_without_a_close_ends_raw_mode_quietly(self):
        rows = [
            ("reset after a message", [BEFORE, ("sleep", 0.3), ("reset",)]),
            ("reset inside a frame", [BEFORE, frame(TEXT, b"x" * 300)[:100], ("sleep", 0.3), ("reset",)]),
            ("reset inside a compressed message", [BEFORE, frame(TEXT, BOMB[:5000], rsv=RSV1, fin=False),
                                                   ("sleep", 0.3), ("reset",)]),
            ("hang-up after a message", [BEFORE, ("sleep", 0.3), ("fin",)]),
            ("hang-up inside a frame header", [BEFORE, frame(TEXT, b"x" * 300)[:3], ("sleep", 0.3), ("fin",)]),
        ]

        def one(r):
            with Server(r[1], deflate="compressed" in r[0]) as server:
                return run_raw(server, timeout=30)

        for (what, _), got in zip(rows, in_parallel(one, rows)):
            with self.subTest(what):
                self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
                self.assertTrue(got.complete)
                self.assertLess(got.elapsed, 10)

    def test_a_reset_right_after_the_upgrade(self):
        with Server([("reset",)]) as server:
            got = run_raw(server, timeout=30)
        self.assertEqual((got.status, got.err, got.lines), (0, "", []))


class PingFlood(unittest.TestCase):
    def test_a_server_that_pings_and_never_reads(self):
        # Every ping wants a pong; once the server's buffers are full the
        # pong cannot be written and the client gives up on its 5 s write
        # limit instead of queueing pongs without bound or blocking forever.
        script = [BEFORE, ("flood", frame(PING, b"f" * 125), 60)]
        with Server(script, read=False) as server:
            got = run_raw(server, timeout=60)
        self.assertEqual((got.status, got.err, got.types()), (0, "", ["before"]))
        self.assertLess(got.elapsed, 45)
        self.assertLess(got.rss_kb, 64 * 1024, f"peak resident memory {got.rss_kb} KiB")


def monitor_row(case):
    """Plays case's first connection against the monitor; every later
    connection gets a pool event and is held. Returns what was seen."""
    what, first, deflate_, expect = case
    seen = {}
    # The flood's server never reads: it could not see the pongs.
    reads = (lambda n: n > 0) if "never reads" in what else True
    with Server(lambda n: first if n == 0 else [frame(TEXT, pool("R.R")), ("hold", 60)], deflate=deflate_,
                read=reads) as server, \
            Monitor(110, 24) as term:
        term.start("-url", server.url())
        try:
            if expect == "reconnect":
                text = term.wait_for("error: disconnected, reconnecting...", timeout=30)
                seen["status"] = status_line(text)
                shown = time.monotonic()
                seen["second"] = server.wait_sessions(2, 10)
                seen["delay"] = time.monotonic() - shown
                text = term.wait_for(r"  connected  up .* events 2 ", timeout=15)
                seen["reconnected"] = True
            else:
                text = term.wait_for("error: failed to WebSocket dial", timeout=30)
                seen["status"] = status_line(text)
                seen["waits"] = term.holds(lambda s: "failed to WebSocket dial" in s, 3)
                seen["sessions"] = len(server.sessions)
            seen["close"] = server.sessions[0].close if server.sessions else None
            term.keys("q")
            term.ended(0)
            seen["ended"] = True
        except AssertionError as e:
            seen["failure"] = str(e)
    return seen


class MonitorCycle(unittest.TestCase):
    def test_faults_reconnect_two_seconds_later_and_dial_errors_wait(self):
        pre = [frame(TEXT, pool("A.A"))]
        cases = [
            ("masked frame", pre + [frame(TEXT, b"{}", mask=MASK), ("await_close", 10), close_frame(), ("hold", 30)],
             False, "reconnect"),
            ("deflate bomb", pre + [frame(TEXT, BOMB, rsv=RSV1), ("await_close", 10), close_frame(), ("hold", 30)],
             True, "reconnect"),
            ("close code 1005", pre + [close_frame(1005), ("await_close", 10), ("fin",)], False, "reconnect"),
            ("empty close", pre + [close_frame(), ("await_close", 10), ("fin",)], False, "reconnect"),
            ("reset without a close", pre + [("sleep", 0.5), ("reset",)], False, "reconnect"),
            ("ping flood that never reads", pre + [("flood", frame(PING, b"f" * 125), 40)], False, "reconnect"),
        ]
        results = in_parallel(monitor_row, cases, workers=3)
        expected_close = {"masked frame": 1002, "deflate bomb": 1009, "close code 1005": 1002,
                          "empty close": None, "reset without a close": "none"}
        for (what, _, _, _), seen in zip(cases, results):
            with self.subTest(what):
                self.assertNotIn("failure", seen)
                self.assertEqual(seen["status"], "  MOSSGrove  error: disconnected, reconnecting...")
                self.assertTrue(seen["second"], "a second connection")
                self.assertGreater(seen["delay"], 1.0, "about two seconds after the loss was shown")
                self.assertLess(seen["delay"], 6)
                self.assertTrue(seen["ended"])
                want = expected_close.get(what, "any")
                if want == "none":
                    self.assertIsNone(seen["close"])
                elif want is None:
                    self.assertEqual(seen["close"], (None, b""))
                elif want != "any":
                    self.assertEqual(seen["close"][0], want)

    def test_a_stalled_handshake_shows_the_dial_error_and_waits(self):
        with Server([], handshake=b"HTTP/1.1 101 Switching Protocols\r\n") as server, Monitor(160, 24) as term:
            term.start("-url", server.url())
            began = time.monotonic()
            text = term.wait_for("error: failed to WebSocket dial", timeout=30)
            self.assertGreater(time.monotonic() - began, 8)
            self.assertRegex(status_line(text), r"^  MOSSGrove  error: failed to WebSocket dial: failed to send "
                                                r"handshake request: ")
            self.assertTrue(term.holds(lambda s: "failed to WebSocket dial" in s, 3))
            self.assertEqual(len(server.sessions), 1, "no retry on its own")
            term.keys("q")
            term.ended(0)


if __name__ == "__main__":
    unittest.main()
