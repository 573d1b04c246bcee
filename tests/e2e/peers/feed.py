"""A real WebSocket feed for the tests, on python3-websockets: it serves a
script of messages per connection on a loopback port of its own, run on a
background thread, and keeps what each client asked and how it closed."""

import asyncio
import json
import threading

import websockets
from websockets.extensions.permessage_deflate import ServerPerMessageDeflateFactory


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


def envelope(channel, typ, data=None):
    """One feed message; without data the member is left out."""
    e = {"channel": channel, "type": typ}
    if data is not None:
        e["data"] = data
    return json.dumps(e)
