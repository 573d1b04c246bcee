"""The harness's peer: a plain python3-websockets client that prints every
message of the feed as one line, and nothing more.

    peer.py ws://127.0.0.1:8787/tarnel
"""

import asyncio
import sys

import websockets


async def main(url):
    out = sys.stdout
    # Compression is offered as the program offers it: permessage-deflate
    # with the window kept.
    async with websockets.connect(url, max_size=1 << 20, ping_interval=None) as ws:
        async for message in ws:
            out.write(message if isinstance(message, str) else message.decode("utf-8", "replace"))
            out.write("\n")
    out.flush()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
