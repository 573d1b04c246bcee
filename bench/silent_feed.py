"""A feed that accepts every subscription and then sends nothing at all, not
even a ping, and holds the connection until the client goes: the quietest
feed the monitor can be connected to. Prints its URL on its first line.
It is the tests' feed (tests/e2e/peers) with a script that only holds.

    silent_feed.py
"""

import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from peers.feed import FeedServer  # noqa: E402


def main():
    server = FeedServer([("hold",)])
    print(server.url(), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
