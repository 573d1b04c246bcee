"""A raw TCP server for handshakes that go wrong: it answers each request
head with the bytes a test gives (or nothing), on a loopback port of its
own, run on a background thread."""

import socket
import threading

from .listening import stop_listening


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
        self._closing = False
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
                try:
                    chunk = conn.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                data += chunk
            if self._closing:
                return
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
        self._closing = True
        # The serving thread may be waiting on a connection's request: the
        # shutdown wakes it, so that it can go back to accept and end there.
        for c in self._conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        stop_listening(self.sock, self._thread)
        for c in self._conns:
            c.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
