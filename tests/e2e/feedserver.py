"""Peers for the end-to-end tests: a real WebSocket feed (python3-websockets)
and a raw TCP server for handshakes that go wrong, each on a loopback port of
its own, run on a background thread."""

import asyncio
import json
import os
import pty
import socket
import subprocess
import threading

import websockets
from websockets.extensions.permessage_deflate import ServerPerMessageDeflateFactory

BIN = os.environ.get("TARNEL_BIN", "mossgrove-tarnel")


class _Loop:
    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()

    def run(self, coro, timeout=30):
        return asyncio.run_coroutine_threadsafe(coro, self.loop).result(timeout)

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)
        if not self.thread.is_alive():
            self.loop.close()


class FeedServer:
    """Serves one scripted stream per connection. A script is a list of steps
    (or a function of the connection's number, from 0, that returns one): a
    str or bytes is sent as a message; ("sleep", seconds) pauses; ("wait",
    event) blocks until a threading.Event is set; ("hold",) keeps the
    connection open until the client closes it; ("drop",) tears the TCP
    connection down without a close frame. The stream is closed with 1000
    after the last step unless it held or dropped. What the client sent when
    closing is kept in close_codes / close_reasons (1006: no close frame);
    request paths in paths, request headers in headers, in the order the
    connections came; the numbers of those still open in open."""

    def __init__(self, script, compression="deflate", no_context_takeover=False, ssl_context=None):
        self.script = script
        self.paths = []
        self.headers = []
        self.close_codes = []
        self.close_reasons = []
        self.open = set()
        self.closed = threading.Event()
        self._loop = _Loop()
        if compression and no_context_takeover:
            extensions = [ServerPerMessageDeflateFactory(server_no_context_takeover=True)]
            compression = None
        else:
            extensions = None
        async def listen():
            return await websockets.serve(
                self._handle, "127.0.0.1", 0, compression=compression, extensions=extensions,
                max_size=None, ssl=ssl_context, ping_interval=None)
        self._server = self._loop.run(listen())
        self.port = self._server.sockets[0].getsockname()[1]

    def url(self, scheme="ws", path="/tarnel"):
        return f"{scheme}://127.0.0.1:{self.port}{path}"

    async def _handle(self, ws, path):
        number = len(self.paths)
        self.paths.append(path)
        self.headers.append(ws.request_headers)
        self.open.add(number)
        script = self.script(number) if callable(self.script) else self.script
        try:
            held = False
            for step in script:
                if isinstance(step, (str, bytes)):
                    await ws.send(step)
                elif step[0] == "sleep":
                    await asyncio.sleep(step[1])
                elif step[0] == "wait":
                    await asyncio.get_running_loop().run_in_executor(None, step[1].wait, 30)
                elif step[0] == "hold":
                    held = True
                    await ws.wait_closed()
                elif step[0] == "drop":
                    held = True
                    ws.transport.abort()
                    break
            if not held:
                await ws.close(1000)
        except websockets.ConnectionClosed:
            pass
        finally:
            await ws.wait_closed()
            self.open.discard(number)
            self.close_codes.append(ws.close_code)
            self.close_reasons.append(ws.close_reason)
            self.closed.set()

    def close(self):
        self._server.close()
        try:
            self._loop.run(self._server.wait_closed(), timeout=10)
        finally:
            self._loop.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class RawServer:
    """Answers every connection with `respond(request_bytes) -> bytes` once the
    request head has arrived (None: answer nothing and keep the socket open),
    and hangs up after answering when asked to. Requests are kept in
    requests."""

    def __init__(self, respond, hang_up=False):
        self.respond = respond
        self.hang_up = hang_up  # close each connection once it is answered
        self.requests = []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self._conns = []
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def url(self, scheme="ws", path="/tarnel"):
        return f"{scheme}://127.0.0.1:{self.port}{path}"

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self._conns.append(conn)
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            self.requests.append(data)
            answer = self.respond(data)
            if answer is not None:
                try:
                    conn.sendall(answer)
                except OSError:
                    pass
                if self.hang_up:
                    conn.close()

    def close(self):
        self.sock.close()
        for c in self._conns:
            c.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run(args, env=None, timeout=60, **kw):
    """Runs the program to its end; returns (status, stdout, stderr) as text."""
    full_env = dict(os.environ)
    for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "SSL_CERT_FILE"):
        full_env.pop(name, None)
    full_env.update(env or {})
    p = subprocess.run([BIN] + args, capture_output=True, env=full_env, timeout=timeout, **kw)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def start(args, env=None):
    full_env = dict(os.environ)
    for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "SSL_CERT_FILE"):
        full_env.pop(name, None)
    full_env.update(env or {})
    return subprocess.Popen([BIN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env)


def envelope(channel, typ, data=None):
    """One feed message; without data the member is left out."""
    e = {"channel": channel, "type": typ}
    if data is not None:
        e["data"] = data
    return json.dumps(e)


def run_on_terminal(args, env=None, timeout=60):
    """Runs the program with standard output on a pseudo-terminal until it
    ends; returns (status, the bytes the terminal received)."""
    master, slave = pty.openpty()
    full_env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI")}
    full_env["TERM"] = "xterm-256color"
    full_env.update(env or {})
    p = subprocess.Popen([BIN] + args, stdout=slave, stderr=subprocess.PIPE, env=full_env)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    p.wait(timeout)
    p.stderr.close()
    os.close(master)
    return p.returncode, out
