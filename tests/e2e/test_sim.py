"""tarnel-sim as a client sees it, through an independent WebSocket client
(python3-websockets): the handshake, compression on and off, channel
selection, counts, pings and the closing handshake, and the program itself
reading from it."""

import asyncio
import base64
import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import websockets
from websockets.extensions.permessage_deflate import ClientPerMessageDeflateFactory

from program import run
from simulator import SIM, Simulator

CHANNELS = ["swaps", "pools", "inbound", "mempool", "mimir"]


def receive_all(url, limit=None, **options):
    """Every message until the server closes (or `limit` messages), and the
    close code and the extension the server agreed to."""
    async def go():
        messages = []
        async with websockets.connect(url, max_size=None, **options) as ws:
            extension = ws.response_headers.get("Sec-WebSocket-Extensions")
            async for m in ws:
                messages.append(m)
                if limit and len(messages) == limit:
                    break
        return messages, ws.close_code, extension
    return asyncio.run(asyncio.wait_for(go(), 60))


def raw_request(url, head):
    """Sends a hand-written request head; returns the answer's head, and for
    a refusal its body up to the server's hang-up."""
    host, port = url.split("//")[1].split("/")[0].split(":")
    with socket.create_connection((host, int(port)), timeout=5) as s:
        s.sendall(head.encode())
        s.settimeout(2)
        data = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
                if data.startswith(b"HTTP/1.1 101 ") and b"\r\n\r\n" in data:
                    break
        except socket.timeout:
            pass
        return data


KEY = base64.b64encode(b"0123456789abcdef").decode()


def request(path="/tarnel", method="GET", version="13", key=KEY, extra=""):
    return (f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: {version}\r\n{extra}\r\n")


class Handshake(unittest.TestCase):
    def test_answers(self):
        accept = base64.b64encode(hashlib.sha1((KEY + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode())
                                  .digest()).decode()
        cases = [
            ("a plain upgrade", request(), "101", [f"Sec-WebSocket-Accept: {accept}"]),
            ("another path", request(path="/other"), "404", []),
            ("not GET", request(method="POST"), "405", ["Allow: GET"]),
            ("an old protocol version", request(version="8"), "426", ["Sec-WebSocket-Version: 13"]),
            ("a key that is not 16 bytes", request(key="c2hvcnQ="), "400", []),
            ("no upgrade at all", "GET /tarnel HTTP/1.1\r\nHost: x\r\n\r\n", "426", []),
        ]
        with Simulator("-rate", "1") as sim:
            for name, head, status, headers in cases:
                with self.subTest(name):
                    answer = raw_request(sim.url, head).decode("latin-1")
                    self.assertTrue(answer.startswith(f"HTTP/1.1 {status} "), answer[:200])
                    for h in headers:
                        self.assertIn(h + "\r\n", answer)

    def test_deflate_parameters(self):
        cases = [
            ("bare offer", "permessage-deflate", "permessage-deflate"),
            ("no context takeover", "permessage-deflate; server_no_context_takeover",
             "permessage-deflate; server_no_context_takeover"),
            ("a smaller window", "permessage-deflate; server_max_window_bits=10",
             "permessage-deflate; server_max_window_bits=10"),
            ("a bad offer, then a good one", "permessage-deflate; foo, permessage-deflate; client_max_window_bits",
             "permessage-deflate"),
            ("only offers the server cannot take", "permessage-deflate; server_max_window_bits=7", None),
            ("another extension", "x-webkit-deflate-frame", None),
        ]
        with Simulator("-rate", "1") as sim:
            for name, offer, agreed in cases:
                with self.subTest(name):
                    answer = raw_request(sim.url, request(extra=f"Sec-WebSocket-Extensions: {offer}\r\n"))
                    head = answer.split(b"\r\n\r\n")[0].decode()
                    self.assertTrue(head.startswith("HTTP/1.1 101 "), head)
                    got = [l.split(": ", 1)[1] for l in head.split("\r\n") if l.lower().startswith("sec-websocket-extensions:")]
                    self.assertEqual(got, [agreed] if agreed else [])


class Streams(unittest.TestCase):
    def test_every_compression_gives_the_same_events(self):
        """The same seed sends the same events; deflate with or without the
        window, or with a small one, must not change a byte of them."""
        with Simulator("-rate", "0", "-count", "3000", "-seed", "7") as sim:
            plain, code, ext = receive_all(sim.url, compression=None)
            self.assertEqual((code, ext, len(plain)), (1000, None, 3000))
            variants = {
                "window kept": dict(),
                "no context takeover": dict(compression=None, extensions=[
                    ClientPerMessageDeflateFactory(server_no_context_takeover=True)]),
                "window of 2^9": dict(compression=None, extensions=[
                    ClientPerMessageDeflateFactory(server_max_window_bits=9)]),
            }
            for name, options in variants.items():
                with self.subTest(name):
                    got, code, ext = receive_all(sim.url, **options)
                    self.assertTrue(ext and ext.startswith("permessage-deflate"), ext)
                    self.assertEqual(code, 1000)
                    self.assertEqual(got, plain)
        for m in plain:
            json.loads(m)

    def test_seeds_differ(self):
        with Simulator("-rate", "0", "-count", "200", "-seed", "1") as a, \
             Simulator("-rate", "0", "-count", "200", "-seed", "2") as b:
            self.assertNotEqual(receive_all(a.url)[0], receive_all(b.url)[0])

    def test_channel_selection(self):
        with Simulator("-rate", "0", "-count", "2000") as sim:
            cases = [
                ("mempool,mimir", {"mempool", "mimir"}),
                ("swaps", {"swaps"}),
                ("inbound,nonsense,pools", {"inbound", "pools"}),
                (",".join(CHANNELS), set(CHANNELS)),
            ]
            for query, expected in cases:
                with self.subTest(query):
                    messages, code, _ = receive_all(sim.url + "?channels=" + query)
                    seen = [json.loads(m)["channel"] for m in messages]
                    self.assertEqual(set(seen), expected)
                    first = json.loads(messages[0])
                    self.assertEqual(first["type"] == "snapshot", "swaps" in expected, first)
            everything, _, _ = receive_all(sim.url)
            self.assertEqual({json.loads(m)["channel"] for m in everything}, set(CHANNELS))

    def test_count_and_clean_close(self):
        """A bounded stream ends with 1000 after its count; the next client
        asking for the same stream gets it from memory, the same bytes."""
        with Simulator("-rate", "0", "-count", "250") as sim:
            first, code, _ = receive_all(sim.url)
            self.assertEqual((len(first), code), (250, 1000))
            second, code, _ = receive_all(sim.url)
            self.assertEqual((second, code), (first, 1000))
            mempool, code, _ = receive_all(sim.url + "?channels=mempool")
            self.assertEqual((len(mempool), code), (250, 1000))
            status, log = sim.stop()
        self.assertEqual(status, 0)
        self.assertEqual(log.count("closing with 1000 after 250 events"), 3)
        self.assertEqual(log.count("from memory"), 1)

    def test_pings_and_pacing(self):
        """At 20 events a second a client gets a trickle, and its pings are
        answered in between."""
        async def go(url):
            async with websockets.connect(url) as ws:
                start = time.monotonic()
                received = 0
                while time.monotonic() - start < 1.0:
                    try:
                        await asyncio.wait_for(ws.recv(), 0.1)
                        received += 1
                    except asyncio.TimeoutError:
                        pass
                pong = await ws.ping(b"are you there")
                await asyncio.wait_for(pong, 5)
                await ws.close()
                return received, ws.close_code
        with Simulator() as sim:
            received, code = asyncio.run(go(sim.url))
        self.assertGreater(received, 0)
        self.assertLess(received, 150)
        self.assertEqual(code, 1000)

    def test_client_messages_are_read_and_dropped(self):
        """Whatever the client says in data messages, compressed or not, the
        stream goes on and pings are still answered, also for a stream that
        comes from memory."""
        async def go(url, compression):
            async with websockets.connect(url, compression=compression) as ws:
                await ws.send("hello")
                await ws.send(b"\x00" * 70000)
                pong = await ws.ping(b"still there?")
                await asyncio.wait_for(pong, 5)
                messages = [m async for m in ws]
                return len(messages), ws.close_code
        with Simulator("-rate", "200", "-count", "100") as sim:
            for compression in ("deflate", None, "deflate"):
                with self.subTest(compression=compression):
                    self.assertEqual(asyncio.run(asyncio.wait_for(go(sim.url, compression), 30)), (100, 1000))
            _, log = sim.stop()
        self.assertIn("from memory", log)

    def test_clients_at_once(self):
        async def go(url):
            async def one():
                messages = []
                async with websockets.connect(url) as ws:
                    async for m in ws:
                        messages.append(m)
                return messages
            return await asyncio.gather(*(one() for _ in range(4)))
        with Simulator("-rate", "0", "-count", "1500") as sim:
            streams = asyncio.run(asyncio.wait_for(go(sim.url), 60))
        self.assertEqual([len(s) for s in streams], [1500] * 4)
        self.assertTrue(all(s == streams[0] for s in streams))

    def test_recordings_stay_under_the_cap(self):
        """With room for one recording, the second stream drops the first: the
        first's next client gets it generated again, the same bytes, and the
        one after that from memory once more."""
        with Simulator("-rate", "0", "-count", "1000", "-keep", "1M") as sim:
            everything = sim.url
            mempool = sim.url + "?channels=mempool"
            first, _, _ = receive_all(everything)
            other, _, _ = receive_all(mempool)
            again, code, _ = receive_all(everything)
            self.assertEqual((again, code), (first, 1000))
            last, _, _ = receive_all(everything)
            self.assertEqual(last, first)
            self.assertEqual(len(other), 1000)
            _, log = sim.stop()
        self.assertEqual(log.count("from memory"), 1, log)

    def test_nothing_kept_past_the_cap(self):
        cases = [
            ("no room at all", "0", 0),
            ("a stream larger than the cap", "64K", 0),
            ("room enough", "1M", 2),
        ]
        for name, keep, from_memory in cases:
            with self.subTest(name):
                with Simulator("-rate", "0", "-count", "1000", "-keep", keep) as sim:
                    streams = [receive_all(sim.url)[0] for _ in range(3)]
                    _, log = sim.stop()
                self.assertTrue(all(s == streams[0] for s in streams))
                self.assertEqual(log.count("from memory"), from_memory, log)

    def test_clients_at_once_record_the_stream_once(self):
        """Clients that come while a stream is being recorded just send it; the
        one recording keeps it, even when the cap has room for one copy only."""
        async def go(url):
            async def one():
                async with websockets.connect(url) as ws:
                    return [m async for m in ws]
            return await asyncio.gather(*(one() for _ in range(4)))
        with Simulator("-rate", "0", "-count", "1500", "-keep", "1M") as sim:
            streams = asyncio.run(asyncio.wait_for(go(sim.url), 60))
            after, _, _ = receive_all(sim.url)
            _, log = sim.stop()
        self.assertTrue(all(s == after for s in streams))
        self.assertEqual(log.count("from memory"), 1, log)

    def test_signal_closes_clients_with_1001(self):
        async def go(url, sim):
            async with websockets.connect(url) as ws:
                await ws.recv()
                sim.proc.terminate()
                try:
                    while True:
                        await ws.recv()
                except websockets.ConnectionClosed:
                    pass
                return ws.close_code
        with Simulator() as sim:
            code = asyncio.run(asyncio.wait_for(go(sim.url, sim), 30))
            status = sim.proc.wait(10)
        self.assertEqual((code, status), (1001, 0))

    def test_signal_right_after_start(self):
        """The URL line comes out only once a signal would stop the server
        cleanly, so a script may signal as soon as it has read it."""
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig):
                sim = Simulator()
                status, _ = sim.stop(sig)
                self.assertEqual(status, 0)

    def test_unmasked_client_frame_is_a_protocol_error(self):
        with Simulator("-rate", "1") as sim:
            host, port = sim.url.split("//")[1].split("/")[0].split(":")
            with socket.create_connection((host, int(port)), timeout=5) as s:
                s.sendall(request().encode())
                head = b""
                while b"\r\n\r\n" not in head:
                    head += s.recv(4096)
                s.sendall(b"\x89\x00")  # a ping, unmasked
                data = head.split(b"\r\n\r\n", 1)[1]
                deadline = time.monotonic() + 5
                close = None
                while close is None and time.monotonic() < deadline:
                    while len(data) >= 2:
                        length = data[1] & 0x7F
                        at = 2 + (2 if length == 126 else 8 if length == 127 else 0)
                        if length == 126:
                            length = struct.unpack(">H", data[2:4])[0]
                        elif length == 127:
                            length = struct.unpack(">Q", data[2:10])[0]
                        if len(data) < at + length:
                            break
                        if data[0] & 0x0F == 0x8:
                            close = data[at:at + length]
                            break
                        data = data[at + length:]
                    if close is None:
                        data += s.recv(65536)
        self.assertIsNotNone(close)
        self.assertEqual(struct.unpack(">H", close[:2])[0], 1002)


class Replay(unittest.TestCase):
    def test_recorded_envelopes_in_order(self):
        lines = [
            json.dumps({"channel": "pools", "type": "update", "data": {"asset": "BTC.BTC"}}),
            "",
            json.dumps({"channel": "mimir", "type": "set", "data": {"key": "K", "value": 1}}),
            "not an envelope",
            json.dumps({"channel": "pools", "type": "update", "data": {"asset": "ETH.ETH"}}),
        ]
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
            f.write("\n".join(lines) + "\r\n")
        try:
            with Simulator("-rate", "0", "-replay", f.name) as sim:
                everything, code, _ = receive_all(sim.url)
                self.assertEqual((everything, code), ([lines[0], lines[2], lines[3], lines[4]], 1000))
                pools, _, _ = receive_all(sim.url + "?channels=pools")
                self.assertEqual(pools, [lines[0], lines[3], lines[4]])
        finally:
            os.unlink(f.name)

    def test_missing_file(self):
        r = subprocess.run([SIM, "-replay", "/nonexistent/feed.jsonl"], capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertIn("open /nonexistent/feed.jsonl: No such file or directory", r.stderr)


class Program(unittest.TestCase):
    def test_raw_mode_reads_the_simulator_to_its_end(self):
        with Simulator("-rate", "0", "-count", "2000") as sim:
            status, out, err = run(["-raw", "-url", sim.url])
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        # Heartbeats print nothing; everything else is one line.
        self.assertGreater(len(lines), 1900)
        self.assertIn("snapshot received", lines[0])
        self.assertNotIn("? -> ?", out)


class CommandLine(unittest.TestCase):
    def test_help_and_errors(self):
        r = subprocess.run([SIM, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(r.returncode, 0)
        for option in ["-listen", "-seed", "-rate", "-count", "-replay", "-keep"]:
            self.assertIn(option, r.stderr)
        for args, message in [
            (["-rate", "fast"], 'invalid value "fast" for -rate'),
            (["-rate", "-1"], 'invalid value "-1" for -rate'),
            (["-count", "x"], 'invalid value "x" for -count'),
            (["-keep", "lots"], 'invalid value "lots" for -keep'),
            (["-keep", "1T"], 'invalid value "1T" for -keep'),
            (["-keep", "-1"], 'invalid value "-1" for -keep'),
            (["-listen", "nowhere"], 'invalid value "nowhere" for -listen'),
            (["-bogus"], "flag provided but not defined: -bogus"),
        ]:
            with self.subTest(args):
                r = subprocess.run([SIM, *args], capture_output=True, text=True, timeout=10)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith(message), r.stderr[:200])


if __name__ == "__main__":
    unittest.main()
