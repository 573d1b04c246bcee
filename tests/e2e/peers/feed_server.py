"""A WebSocket server built on python-websockets for the client tests.

Prints "port N" once it listens; with --cert it serves TLS and prints "sni NAME"
for the server name each client asked for (None without one). It prints one
line per finished connection:
"closed CODE REASON" with the close frame the client sent (1006 and no
reason when the client sent none). What a connection gets depends on the
request path:

  /headers              one text message: the request line and headers as JSON
  /stream?count=N       N messages made by message(i), see below; with
                        &then=close the server closes right after them
  /ping                 a ping, then "pong received" once the pong came back
  /close?code=C&reason=R  the server closes with C and R
  /size?n=N&fill=F      one binary message of N bytes, F = "zeros" or "random"
  /silent               "hello", then nothing
"""

import argparse
import asyncio
import json
import os
import ssl
import sys
from urllib.parse import parse_qs, urlsplit

import websockets
from websockets.extensions.permessage_deflate import ServerPerMessageDeflateFactory


def message(i):
    # Repetitive like the feed's JSON, so later messages refer back into the
    # window of earlier ones.
    return '{"channel":"swaps","type":"update","seq":%d,"data":"%s"}' % (i, "abcdefghij"[i % 10] * (i % 300))


async def handle(ws, path):
    url = urlsplit(path)
    # The feed's client adds "?channels=..." to a URL as it is, so a second
    # "?" starts one more parameter.
    query = {k: v[0] for k, v in parse_qs(url.query.replace("?", "&"), keep_blank_values=True).items()}
    route = url.path
    if route == "/headers":
        await ws.send(json.dumps({"path": path, "headers": list(ws.request_headers.raw_items())}))
    elif route == "/stream":
        for i in range(int(query["count"])):
            await ws.send(message(i))
        if query.get("then") == "close":
            await ws.close()
    elif route == "/ping":
        waiter = await ws.ping(b"are you there")
        await asyncio.wait_for(waiter, 5)
        await ws.send("pong received")
    elif route == "/close":
        await ws.close(int(query["code"]), query.get("reason", ""))
    elif route == "/size":
        n = int(query["n"])
        data = bytes(n) if query.get("fill") == "zeros" else os.urandom(n)
        await ws.send(data)
    elif route == "/silent":
        await ws.send("hello")
    await ws.wait_closed()
    print("closed %d %s" % (ws.close_code, ws.close_reason), flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compression", choices=["on", "off"], default="on")
    parser.add_argument("--no-context-takeover", action="store_true")
    parser.add_argument("--max-window-bits", type=int)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    extensions = None
    if args.compression == "on":
        extensions = [ServerPerMessageDeflateFactory(
            server_no_context_takeover=args.no_context_takeover,
            server_max_window_bits=args.max_window_bits)]
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        context.sni_callback = lambda sock, name, ctx: print("sni %s" % name, flush=True)

    async with websockets.serve(handle, "127.0.0.1", 0, compression=None, extensions=extensions,
                                ssl=context, ping_interval=None, max_size=None,
                                close_timeout=2) as server:
        port = server.sockets[0].getsockname()[1]
        print("port %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
