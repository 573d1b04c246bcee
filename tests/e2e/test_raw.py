"""Raw mode end to end: the real binary against a real WebSocket feed."""

import json
import os
import re
import signal
import time
import unittest

from peers.feed import FeedServer, envelope
from peers.raw import RawServer
from program import run, start

CLOCK = r"\d\d:\d\d:\d\d"


def columns(line):
    """(channel, type) of a plain raw line."""
    m = re.match(CLOCK + r" (\S+)\s* (\S+)\s* ", line + " ")
    return (m.group(1), m.group(2)) if m else None


SWAP = {"tx_id": "9F3A1C2B77D0", "source_asset": "BTC.BTC", "target_asset": "ETH.USDC-0X1234ABCD",
        "last_height": 100, "count": 3, "quantity": 10, "in": "150000000", "out": "0"}
STREAM = [
    envelope("swaps", "snapshot", [SWAP]),
    envelope("pools", "heartbeat"),
    envelope("pools", "update", {"asset": "BTC.BTC", "balance_rune": "123456789000",
                                 "balance_asset": "250000000", "status": "Available"}),
    envelope("swaps", "new", dict(SWAP, deposit="50000000")),
    envelope("inbound", "update", {"chain": "BTC", "halted": False, "gas_rate": "12"}),
    envelope("mimir", "set", {"key": "HALTTRADING", "value": 0}),
    envelope("swaps", "heartbeat"),
    envelope("mempool", "new_tx", {"tx": "CgRoZWxsbw=="}),
    envelope("swaps", "complete", {"tx_id": "9F3A1C2B77D0"}),
]
EXPECTED = [("swaps", "snapshot"), ("pools", "update"), ("swaps", "new"), ("inbound", "update"),
            ("mimir", "set"), ("mempool", "new"), ("swaps", "complete")]


class Streams(unittest.TestCase):
    def check_stream(self, **server_options):
        script = STREAM * 20
        with FeedServer(script, **server_options) as server:
            status, out, err = run(["-raw", "-url", server.url(), "-channels", "mimir, swaps,,pools,inbound,mempool"])
            self.assertTrue(server.closed.wait(10))
        self.assertEqual((status, err), (0, ""))
        lines = out.split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual([columns(l) for l in lines[:-1]], EXPECTED * 20)
        self.assertNotIn("\x1b", out, "a pipe gets plain lines")
        return server

    def test_plain_stream(self):
        self.check_stream(compression=None)

    def test_compressed_stream_keeps_the_window_across_messages(self):
        server = self.check_stream()
        self.assertIn("permessage-deflate", server.headers[0].get("Sec-WebSocket-Extensions", ""))

    def test_compressed_stream_without_server_context_takeover(self):
        self.check_stream(no_context_takeover=True)

    def test_handshake_names_the_program_and_the_channels(self):
        with FeedServer([]) as server:
            status, _, _ = run(["-raw", "-url", server.url(path="/tarnel?x=1"), "-channels", "mimir,swaps,foo"])
        self.assertEqual(status, 0)
        self.assertEqual(server.paths, ["/tarnel?x=1?channels=swaps,mimir"])
        self.assertEqual(server.headers[0]["User-Agent"], "mossgrove-tarnel/1.0.0")

    def test_unknown_channels_subscribe_to_nothing_and_print_what_arrives(self):
        with FeedServer([envelope("blocks", "tick", {"h": 1})]) as server:
            status, out, _ = run(["-raw", "-url", server.url(), "-channels", "foo"])
        self.assertEqual(server.paths, ["/tarnel?channels="])
        self.assertEqual((status, [columns(l) for l in out.splitlines()]), (0, [("blocks", "tick")]))

    def test_malformed_envelopes_are_skipped(self):
        script = ["not json", "[]", '{"channel":7}', '{"type":"x"} trailing', b'{"channel":"pools","type":"binary"}',
                  "null", envelope("pools", "update", {})]
        with FeedServer(script) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([columns(l) for l in out.splitlines()[:1]], [("pools", "binary")])
        self.assertEqual(len(out.splitlines()), 3, out)  # binary, the empty envelope, the update

    def test_feed_text_cannot_drive_the_terminal(self):
        evil = "\x1b]52;c;aGk=\x07"
        script = [envelope(evil, "\x1b[2J", {"x": "\x9b31m"}), envelope("blocks", "x", "\x1b[31mred")]
        with FeedServer(script) as server:
            status, out, _ = run(["-raw", "-url", server.url()], env={"CLICOLOR_FORCE": "1"})
        self.assertEqual(status, 0)
        self.assertEqual(len(out.splitlines()), 2)
        for line in out.splitlines():
            # The program's own styling is there (forced colour); nothing from the feed is.
            stripped = re.sub("\x1b\\[[0-9;]*m", "", line)
            self.assertNotIn("\x1b", stripped)
            self.assertNotIn("\x07", stripped)
            self.assertNotIn("\u009b", stripped)
        self.assertIn("\ufffd]52;c;aGk=\ufffd", out)


class Output(unittest.TestCase):
    def test_a_reader_that_goes_away_ends_the_stream_cleanly(self):
        # `mossgrove-tarnel -raw | head -1`: once the pipe is gone the program
        # closes the feed with 1000 and ends with status 0.
        script = [envelope("pools", "update", {})] * 3 + [("sleep", 0.5)] + [envelope("pools", "update", {})] * 50 + [("hold",)]
        with FeedServer(script) as server:
            p = start(["-raw", "-url", server.url()])
            p.stdout.readline()
            p.stdout.close()
            p.wait(15)
            self.assertTrue(server.closed.wait(10))
            p.stderr.close()
        self.assertEqual(p.returncode, 0)
        self.assertEqual(server.close_codes, [1000])


class Limits(unittest.TestCase):
    @staticmethod
    def sized(n, tag):
        head = json.dumps({"channel": "blocks", "type": tag, "data": ""})[:-2]  # up to the opening quote
        return head + "x" * (n - len(head) - 2) + '"}'

    def check_boundary(self, compression):
        exact = self.sized(1 << 20, "exact")
        over = self.sized((1 << 20) + 1, "over")
        self.assertEqual((len(exact), len(over)), (1048576, 1048577))
        script = [exact, over, envelope("blocks", "after")]
        with FeedServer(script, compression=compression) as server:
            status, out, err = run(["-raw", "-url", server.url()])
            self.assertTrue(server.closed.wait(10))
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([columns(l) for l in out.splitlines()], [("blocks", "exact")])
        self.assertEqual(server.close_codes, [1009])
        self.assertEqual(server.close_reasons, ["read limited at 1048577 bytes"])

    def test_one_mebibyte_is_delivered_and_one_more_byte_closes_with_1009(self):
        self.check_boundary(None)

    def test_the_limit_counts_inflated_bytes(self):
        self.check_boundary("deflate")


class Signals(unittest.TestCase):
    def test_interrupt_while_streaming_ends_quietly_and_a_second_changes_nothing(self):
        with FeedServer([envelope("pools", "update", {}), ("hold",)]) as server:
            p = start(["-raw", "-url", server.url()])
            first = p.stdout.readline()
            self.assertEqual(columns(first.decode().rstrip("\n")), ("pools", "update"))
            p.send_signal(signal.SIGINT)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=15)
        self.assertEqual((p.returncode, out, err), (0, b"", b""))

    def test_interrupt_during_the_handshake_is_fatal(self):
        with RawServer(lambda request: None) as server:  # accepts, never answers
            p = start(["-raw", "-url", server.url()])
            deadline = time.time() + 10
            while not server.requests and time.time() < deadline:
                time.sleep(0.02)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=15)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(out, b"")
        self.assertRegex(err.decode(), r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to WebSocket dial: failed to send handshake request: .*\n$")


if __name__ == "__main__":
    unittest.main()
