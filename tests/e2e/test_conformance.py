"""The client side of the WebSocket protocol against a server that breaks it
on purpose, frame by frame, grouped as the well-known client conformance
suites group their cases: payload lengths, fragmentation, control frames,
reserved bits and opcodes, masking, compression, close frames, endless
fragments and resets. Each row is played against the real binary in raw
mode. The groups that wait on real timers have files of their own, so
that they run beside these: test_conformance_stalls (stalls),
test_conformance_flood (a ping flood) and test_conformance_monitor (a few
rows played again against the monitor in a terminal)."""

import unittest

from conformance import AFTER, BEFORE, BOMB, CLOSE_LOOKALIKE, LIMIT, MASK, TOO_BIG, in_parallel, run_raw
from peers.frames import (BINARY, CLOSE, CONT, PING, PONG, RSV1, RSV2, RSV3, TEXT, Server, close_frame,
                   deflate, envelope, frame)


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


# A row: (what, frames the server sends between BEFORE and AFTER, expected).
# expected: "ok" (the message is taken, the stream goes on: AFTER is printed
# and the server's close 1000 is echoed), or the close code the client must
# send for the fault (the lines before it intact, nothing after it printed).
# Extra keys: lines (types printed between before and after), pongs (the
# pong payloads the client must have sent), deflate (negotiated).
def row(what, frames, expected, **extra):
    return dict(what=what, frames=frames, expected=expected, **extra)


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


if __name__ == "__main__":
    unittest.main()
