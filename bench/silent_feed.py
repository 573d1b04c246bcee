"""A feed that accepts every subscription and then sends nothing at all, not
even a ping, and holds the connection until the client goes: the quietest
feed the monitor can be connected to. Prints its URL on its first line.

    silent_feed.py
"""

import asyncio

import websockets


async def hold(ws, *_):
    await ws.wait_closed()


async def main():
    async with websockets.serve(hold, "127.0.0.1", 0, ping_interval=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"ws://127.0.0.1:{port}/tarnel", flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
