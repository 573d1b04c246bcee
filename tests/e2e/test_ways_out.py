"""Every way out of the monitor while the terminal misbehaves: a paste
whose end never comes."""

import time
import unittest

from feedserver import FeedServer
from test_monitor import Monitor, pool


class UnfinishedPaste(unittest.TestCase):
    def test_a_paste_whose_end_never_comes_leaves_q_working(self):
        for quit_key in ("q", "C-c"):
            with self.subTest(quit_key), FeedServer([pool("A.A"), ("hold",)]) as server, Monitor(100, 30) as term:
                term.start("-url", server.url())
                term.wait_for("events 1 ")
                # The start of a bracketed paste, its text, and no end.
                term._tmux("send-keys", "-H", *[f"{b:02x}" for b in b"\x1b[200~some text"])
                time.sleep(1)
                term.keys(quit_key)
                term.ended(0)


if __name__ == "__main__":
    unittest.main()
