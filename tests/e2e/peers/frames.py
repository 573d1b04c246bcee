"""A WebSocket server on bare sockets for the conformance tests: it answers
the upgrade correctly (with permessage-deflate when asked), then plays a
script of raw bytes that a real server library would never send, and
records every frame the client sends back and when the client hung up.

Frames are built by the helpers below, so a script reads like the wire:
    [frame(TEXT, b"hi", fin=False), frame(PING, b"x"), frame(CONT, b"!")]
"""

import json
import socket
import struct
import threading
import time
import zlib

from .handshake import accept_for, key_of
from .listening import stop_listening

CONT, TEXT, BINARY, CLOSE, PING, PONG = 0x0, 0x1, 0x2, 0x8, 0x9, 0xA
RSV1, RSV2, RSV3 = 0x40, 0x20, 0x10


def frame(opcode, payload=b"", fin=True, rsv=0, mask=None, form=None, length=None):
    """One frame as a server writes it. rsv: RSV1/RSV2/RSV3 bits or-ed
    together; mask: four bytes to mask the payload with (servers must not);
    form: 7, 16 or 64 to force that length encoding; length: the length to
    write when it should not be the payload's."""
    if isinstance(payload, str):
        payload = payload.encode()
    n = len(payload) if length is None else length
    if form is None:
        form = 7 if n < 126 else 16 if n < 65536 else 64
    head = bytes([(0x80 if fin else 0) | rsv | opcode])
    masked = 0x80 if mask is not None else 0
    if form == 7:
        head += bytes([masked | n])
    elif form == 16:
        head += bytes([masked | 126]) + struct.pack("!H", n)
    else:
        head += bytes([masked | 127]) + struct.pack("!Q", n)
    if mask is not None:
        head += mask
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return head + payload


def close_frame(code=None, reason=b""):
    if isinstance(reason, str):
        reason = reason.encode()
    return frame(CLOSE, b"" if code is None else struct.pack("!H", code) + reason)


class Deflater:
    """permessage-deflate's sending side: one raw DEFLATE stream across
    messages, each message flushed and stripped of the 00 00 FF FF tail."""

    def __init__(self):
        self.z = zlib.compressobj(9, zlib.DEFLATED, -15)

    def message(self, data):
        out = self.z.compress(data) + self.z.flush(zlib.Z_SYNC_FLUSH)
        assert out.endswith(b"\x00\x00\xff\xff")
        return out[:-4]


def deflate(data):
    """data compressed as a message of a fresh stream."""
    return Deflater().message(data)


def envelope(channel, typ, data=None, size=None):
    """A feed message as bytes; with size, padded with blanks after the JSON
    value to exactly that many bytes."""
    e = {"channel": channel, "type": typ}
    if data is not None:
        e["data"] = data
    out = json.dumps(e).encode()
    if size is not None:
        assert len(out) <= size, (len(out), size)
        out += b" " * (size - len(out))
    return out


def _hang_up(session, how):
    """Closes the session's socket for real: a close alone leaves it open
    while the reader thread still waits in recv on it. The shutdown wakes
    that reader; SHUT_RD sends nothing, so a reset set up by SO_LINGER 0 is
    what the peer gets."""
    try:
        session.conn.shutdown(how)
    except OSError:
        pass
    if session.reader and session.reader is not threading.current_thread():
        session.reader.join(5)
    try:
        session.conn.close()
    except OSError:
        pass


def _read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    return data


class Session:
    """One accepted connection: the request, the frames the client sent
    (opcode, unmasked payload, whether it was masked, when), and when the
    client's side of the stream ended."""

    def __init__(self, conn, number):
        self.conn = conn
        self.number = number
        self.request = b""
        self.frames = []
        self.eof_at = None
        self.upgraded_at = None
        self.reader = None  # the thread that records what the client sends
        self.ended = threading.Event()  # the client hung up (or reset)
        self.closed = threading.Event()  # the client sent a close frame
        self._buf = b""

    @property
    def close(self):
        """(code, reason) of the client's first close frame; code None for
        an empty one; None when it sent none."""
        for opcode, payload, _, _ in self.frames:
            if opcode == CLOSE:
                if len(payload) < 2:
                    return (None, payload)
                return (struct.unpack("!H", payload[:2])[0], payload[2:])
        return None

    def payloads(self, opcode):
        return [p for o, p, _, _ in self.frames if o == opcode]

    def _parse(self):
        while True:
            b = self._buf
            if len(b) < 2:
                return
            n, at = b[1] & 0x7F, 2
            if n == 126:
                if len(b) < 4:
                    return
                n, at = struct.unpack("!H", b[2:4])[0], 4
            elif n == 127:
                if len(b) < 10:
                    return
                n, at = struct.unpack("!Q", b[2:10])[0], 10
            masked = bool(b[1] & 0x80)
            mask = b[at:at + 4] if masked else bytes(4)
            at += 4 if masked else 0
            if len(b) < at + n:
                return
            payload = bytes(c ^ mask[i % 4] for i, c in enumerate(b[at:at + n]))
            self.frames.append((b[0] & 0x0F, payload, masked, time.monotonic()))
            if b[0] & 0x0F == CLOSE:
                self.closed.set()
            self._buf = b[at + n:]

    def _read(self):
        try:
            while True:
                chunk = self.conn.recv(65536)
                if not chunk:
                    break
                self._buf += chunk
                self._parse()
        except OSError:
            pass
        self.eof_at = time.monotonic()
        self.closed.set()
        self.ended.set()


class Server:
    """Serves every connection with a script: a list of steps, or a function
    of the connection's number (from 0) that returns one. Steps:

      bytes                 sent as they are
      ("sleep", s)          pause
      ("await_close", s)    wait up to s seconds for the client's close frame
      ("reset",)            hang up with a TCP reset (SO_LINGER 0)
      ("fin",)              hang up with a plain close
      ("hold", s)           keep the socket open until the client hangs up,
                            at most s seconds
      ("flood", bytes, s)   send bytes over and over for up to s seconds
                            without ever reading

    After the last step the server waits (30 s at most) for the client to
    hang up, then closes. handshake: "ok" (a correct 101, with
    permessage-deflate when deflate is set), or bytes sent in its place
    before the server stalls, answering nothing more. read=False: the
    server never reads after the handshake (nothing is recorded); it may
    also be a function of the connection's number."""

    def __init__(self, script, deflate=False, handshake="ok", read=True, extension="permessage-deflate"):
        self.script = script
        self.deflate = deflate
        self.extension = extension
        self.handshake = handshake
        self.read = read
        self.sessions = []
        self.connected = threading.Condition()
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self._stop = threading.Event()
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def url(self, scheme="ws", path="/tarnel"):
        return f"{scheme}://127.0.0.1:{self.port}{path}"

    def wait_sessions(self, n, timeout):
        """True once n connections have been accepted."""
        with self.connected:
            return self.connected.wait_for(lambda: len(self.sessions) >= n, timeout)

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.connected:
                session = Session(conn, len(self.sessions))
                self.sessions.append(session)
                self.connected.notify_all()
            threading.Thread(target=self._serve, args=(session,), daemon=True).start()

    def _answer(self, request):
        head = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                b"Sec-WebSocket-Accept: " + accept_for(key_of(request)) + b"\r\n")
        if self.deflate:
            head += b"Sec-WebSocket-Extensions: " + self.extension.encode() + b"\r\n"
        return head + b"\r\n"

    def _serve(self, s):
        conn = s.conn
        try:
            request = _read_request(conn)
            if request is None:
                return
            s.request = request
            if self.handshake != "ok":
                conn.sendall(self.handshake)
                self._stop.wait(60)
                return
            conn.sendall(self._answer(request))
            s.upgraded_at = time.monotonic()
            if self.read(s.number) if callable(self.read) else self.read:
                s.reader = threading.Thread(target=s._read, daemon=True)
                s.reader.start()
            script = self.script(s.number) if callable(self.script) else self.script
            for step in script:
                if isinstance(step, (bytes, bytearray)):
                    conn.sendall(step)
                elif step[0] == "sleep":
                    time.sleep(step[1])
                elif step[0] == "await_close":
                    s.closed.wait(step[1])
                elif step[0] == "reset":
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    _hang_up(s, socket.SHUT_RD)
                    return
                elif step[0] == "fin":
                    _hang_up(s, socket.SHUT_RDWR)
                    return
                elif step[0] == "hold":
                    s.ended.wait(step[1])
                elif step[0] == "flood":
                    self._flood(conn, step[1], step[2])
                else:
                    raise ValueError(step)
            s.ended.wait(30)
        except OSError:
            pass
        finally:
            _hang_up(s, socket.SHUT_RDWR)

    @staticmethod
    def _flood(conn, chunk, seconds):
        # Whole frames only: a send cut short by the time-out goes on where
        # it stopped.
        conn.settimeout(0.5)
        deadline = time.monotonic() + seconds
        burst = chunk * max(1, 16384 // len(chunk))
        left = memoryview(burst)
        while time.monotonic() < deadline:
            try:
                left = left[conn.send(left):]
            except socket.timeout:
                continue  # the client is not reading just now
            except OSError:
                return
            if not left:
                left = memoryview(burst)
        conn.settimeout(None)

    def close(self):
        self._stop.set()
        stop_listening(self.sock, self._acceptor)
        for s in self.sessions:
            _hang_up(s, socket.SHUT_RDWR)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
