"""A scriptable HTTP server that speaks just enough WebSocket to misbehave.

Listens on 127.0.0.1 (or the address after --host) and prints "port N"
once it does. For each request it prints
"request TARGET" and "key SEC-WEBSOCKET-KEY"; after a 101 answer it prints
"pong DATA" for each pong and ends with what closed the connection:
"close CODE REASON", "close-empty" or "eof". The request path says what
to do:

  /respond?head=H&frames=X  answer with the head H, in which "{accept}" stands
                            for the right Sec-WebSocket-Accept, then send the
                            bytes X (hex)
  /hang                     never answer
  /huge                     a 101 status line and then header lines without end
  /hop/N                    redirect to /hop/N-1; /hop/0 completes the handshake
                            and sends the text message "arrived"
  /redirect?status=S&to=L   answer S with "Location: L"
"""

import asyncio
import struct
import sys
from urllib.parse import parse_qs, urlsplit

from . import handshake

GOOD_HEAD = ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
             "Connection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n")


def say(line):
    print(line, flush=True)


def accept_for(key):
    return handshake.accept_for(key.encode()).decode()


async def read_frame(reader):
    first, second = await reader.readexactly(2)
    length = second & 0x7F
    if length == 126:
        (length,) = struct.unpack("!H", await reader.readexactly(2))
    elif length == 127:
        (length,) = struct.unpack("!Q", await reader.readexactly(8))
    mask = await reader.readexactly(4) if second & 0x80 else bytes(4)
    data = bytearray(await reader.readexactly(length))
    for i in range(length):
        data[i] ^= mask[i % 4]
    return first & 0x0F, bytes(data)


async def report_client(reader, writer):
    """Reads the client's frames until its close frame or the end."""
    try:
        while True:
            opcode, data = await read_frame(reader)
            if opcode == 0xA:
                say("pong " + data.decode("utf-8", "replace"))
            if opcode == 0x8:
                if data:
                    code = struct.unpack("!H", data[:2])[0]
                    say("close %d %s" % (code, data[2:].decode("utf-8", "replace")))
                else:
                    say("close-empty")
                writer.write(b"\x88\x02" + struct.pack("!H", 1000))
                await writer.drain()
                return
    except (asyncio.IncompleteReadError, ConnectionError):
        say("eof")


async def handle(reader, writer):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except (asyncio.IncompleteReadError, ConnectionError):
        writer.close()
        return
    lines = head.decode("latin-1").split("\r\n")
    target = lines[0].split(" ")[1]
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    accept = accept_for(headers.get("sec-websocket-key", ""))
    say("request " + target)
    say("key " + headers.get("sec-websocket-key", ""))

    url = urlsplit(target)
    query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
    try:
        if url.path == "/respond":
            answer = query["head"].replace("{accept}", accept)
            writer.write(answer.encode("latin-1") + b"\r\n")
            writer.write(bytes.fromhex(query.get("frames", "")))
            await writer.drain()
            if answer.startswith("HTTP/1.1 101"):
                await report_client(reader, writer)
        elif url.path == "/hang":
            await reader.read()
        elif url.path == "/huge":
            writer.write(b"HTTP/1.1 101 Switching Protocols\r\n")
            for i in range(20000):
                writer.write(b"X-Filler-%d: %s\r\n" % (i, b"a" * 64))
                await writer.drain()
        elif url.path.startswith("/hop/"):
            left = int(url.path[len("/hop/"):])
            if left > 0:
                writer.write(b"HTTP/1.1 302 Found\r\nLocation: /hop/%d\r\nContent-Length: 0\r\n\r\n" % (left - 1))
                await writer.drain()
            else:
                writer.write(GOOD_HEAD.replace("{accept}", accept).encode() + b"\r\n")
                writer.write(b"\x81\x07arrived")
                await writer.drain()
                await report_client(reader, writer)
        elif url.path == "/redirect":
            writer.write(b"HTTP/1.1 %s Moved\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n"
                         % (query["status"].encode(), query["to"].encode()))
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def main():
    host = sys.argv[sys.argv.index("--host") + 1] if "--host" in sys.argv else "127.0.0.1"
    server = await asyncio.start_server(handle, host, 0)
    say("port %d" % server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
