"""A feed that puts terminal controls into every text it can reach must not
reach the terminal: the bytes the program writes hold no sequence but its
own colours and, in the monitor, its own cursor moves, erases and mode
switches; the terminal's title, colours and clipboard stay as they were."""

import base64
import json
import os
import re
import time
import unittest

from peers.feed import FeedServer
from peers.raw import RawServer
from program import run, run_on_terminal
from test_monitor import Monitor

# Title (OSC 0 and 2, ended by BEL and by ST), clipboard (OSC 52), a colour
# the program never uses (a background), a bell, the C1 forms of CSI, OSC
# and ST, a full reset, a leave of the alternate screen, a cursor move, a
# device control string, the cursor hidden, DEL, NUL, the blanks that
# would forge or overwrite a line, and the characters that reorder a line
# or break it on the screen: bidirectional embeddings, overrides, isolates
# and marks, and the line and paragraph separators.
BIDI = ("\u202a\u202b\u202c\u202d\u202e" "\u2066\u2067\u2068\u2069" "\u200e\u200f\u061c" "\u2028\u2029")
NASTY = ("\x1b[48;5;196m\x1b[0;31;5;8m" "\x1b]0;owned\x07" "\x1b]2;owned2\x1b\\" "\x1b]52;c;b3duZWQ=\x07" "\x07"
         "\u009b1;31m" "\u009d0;c1title\u009c" "\x1bc" "\x1b[?1049l" "\x1b[5;1H" "\x1bP+q544e\x1b\\" "\x1b[?25l"
         "\x7f\x00" "\t\r\n" + BIDI + "\x1b")
TITLE = "tarnel-untouched"


def tx(memo, msg_type="/types.MsgDeposit"):
    """A pending transaction of msg_type whose next run is memo (raw bytes)."""
    raw = b"\x0a" + bytes([len(msg_type)]) + msg_type.encode() + b"\x12" + memo
    return {"tx": base64.b64encode(raw).decode()}


def events(nasty, ascii_only):
    """Every string a message can carry, each made of nasty. ascii_only:
    controls written as JSON escapes; otherwise C1 controls travel as their
    raw UTF-8 bytes (JSON forbids raw C0 controls in a string)."""
    n = nasty
    swap = {"tx_id": "AB12" + n, "source_asset": n, "target_asset": "ETH." + n, "last_height": 7, "count": n,
            "quantity": n, "deposit": n, "in": n, "out": n}
    pool = {"asset": n, "balance_rune": n, "balance_asset": n, "status": n, "pool_apy": n}
    chain = {"chain": n, "halted": n, "gas_rate": n, "gas_rate_units": n, "address": n, "outbound_fee": n}
    memo = n.encode("utf-8")
    # The same as JSON escapes, which a memo's JSON object decodes.
    escaped = json.dumps(n)[1:-1].replace("\x7f", "\\u007f").encode()
    items = [
        ("swaps", "snapshot", [swap, dict(swap, tx_id=n)]),
        ("swaps", "new", swap),
        ("swaps", "update", dict(swap, tx_id="AB12" + n, source_asset=None)),
        ("swaps", "complete", {"tx_id": "AB12" + n}),
        ("swaps", n, swap),
        ("pools", "update", pool),
        ("pools", "snapshot", [pool, pool]),
        ("pools", n, pool),
        ("inbound", "update", chain),
        ("inbound", "snapshot", [chain]),
        ("inbound", n, chain),
        ("mimir", "set", {"key": n, "value": n}),
        ("mimir", "snapshot", {n: n, "K": n}),
        ("mimir", n, {"key": "K", "value": n}),
        ("mempool", "new_tx", tx(memo)),
        ("mempool", "new_tx", tx(b"=:ETH." + memo + b":0x" + memo, "/types.MsgSwap")),
        ("mempool", "new_tx", tx(b'{"' + memo + b'":1}', "/types.MsgExecuteContract")),
        ("mempool", "new_tx", tx(b'{"' + escaped + b'":{"' + escaped + b'":"' + escaped + b'"}}', "/types.MsgX")),
        ("mempool", "new_tx", tx(b"SWAP:" + memo, n)),
        ("mempool", "new_tx", {"tx": n}),
        ("mempool", "new_tx", {"tx": "Cg" + n}),
        ("mempool", n, tx(memo)),
        ("blocks", "new", {"x": n, n: [n]}),
        ("blocks", "new", n),
        (n, n, {"x": n}),
    ]
    out = []
    for channel, typ, data in items:
        e = {"channel": channel, "type": typ}
        if data is not None:
            e["data"] = {k: v for k, v in data.items() if v is not None} if isinstance(data, dict) else data
        out.append(json.dumps(e, ensure_ascii=ascii_only))
    return out


STREAM = events(NASTY, True) + events(NASTY, False)

# The only colours the program writes: reset, bold, a foreground by basic
# code or palette index, bold with a foreground.
OWN_SGR = rb"\x1b\[(?:0|1|(?:1;)?(?:3[0-7]|9[0-7]|38;5;\d{1,3}))m"
# What the monitor adds: the list's scroll, whole (a region, the cursor to
# its top, lines deleted or inserted, the whole screen as the region again),
# and the same reset first on the way out; the alternate screen, cursor
# shown and hidden, line wrap, bracketed paste, home, cursor to a row, erase
# line and below.
GIVEN_BACK = b"\x1b[r\x1b[0m\x1b[?2004l\x1b[?7h\x1b[?25h\x1b[?1049l"
OWN_SCREEN = (rb"\x1b\[\d+;\d+r\x1b\[\d+;1H\x1b\[\d+[LM]\x1b\[r|\x1b\[r(?=" + re.escape(GIVEN_BACK[3:]) + rb"$)"
              rb"|\x1b\[\?(?:1049|25|7|2004)[hl]|\x1b\[H|\x1b\[2J|\x1b\[\d+;1H|\x1b\[2?K|\x1b\[J")
CONTROL = re.compile(rb"[\x00-\x1f\x7f]|\xc2[\x80-\x9f]|\xd8\x9c|\xe2\x80[\x8e\x8f\xa8-\xae]|\xe2\x81[\xa6-\xa9]")


def foreign(written, own):
    """What is left of the bytes once the program's own sequences are taken
    out: every control byte left is one the feed put there."""
    rest = re.sub(own, b"", written)
    return [(m.start(), rest[max(0, m.start() - 20):m.start() + 20]) for m in CONTROL.finditer(rest)]


class RawMode(unittest.TestCase):
    def test_on_a_terminal_only_the_programs_colours_get_through(self):
        with FeedServer(STREAM) as server:
            status, out = run_on_terminal(["-raw", "-url", server.url()])
        self.assertEqual(status, 0)
        self.assertIn(b"\x1b[38;5;", out, "a terminal gets colour")
        self.assertEqual(foreign(out, OWN_SGR + rb"|\r\n"), [])
        # One line per message: nothing broke a line or started another.
        self.assertEqual(out.count(b"\r\n"), len(STREAM))

    def test_in_a_pipe_nothing_but_line_ends(self):
        with FeedServer(STREAM) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(foreign(out.encode(), rb"\n"), [])
        self.assertEqual(out.count("\n"), len(STREAM))


class Monitored(Monitor):
    """A monitor in colour whose pane output is recorded from the start."""

    def __init__(self, width, height):
        super().__init__(width, height, env={"NO_COLOR": ""})
        self.record = os.path.join(self.dir, "pane.out")
        self._tmux("select-pane", "-T", TITLE)
        self._tmux("pipe-pane", "-o", f"cat >> {self.record}")

    def title(self):
        return self._tmux("display-message", "-p", "#{pane_title}").strip()

    def written(self):
        """The bytes the program wrote: from its switch to the alternate
        screen to its switch back, both included."""
        self._tmux("pipe-pane")  # stops the recording and flushes it
        with open(self.record, "rb") as f:
            data = f.read()
        start = data.find(b"\x1b[?1049h")
        end = data.rfind(b"\x1b[?1049l")
        assert 0 <= start < end, data[-200:]
        return data[start:end + len(b"\x1b[?1049l")]


class MonitorMode(unittest.TestCase):
    def check_screen(self, term):
        self.assertEqual(term.title(), TITLE)
        # Every visible row is one row of the program's: nothing moved the
        # cursor, nothing cleared what it drew.
        rows = term.lines()
        self.assertEqual(rows[0], "   _____  _    ___  _  _ ___ _")
        term.keys("q")
        text = term.ended(0)
        self.assertIn("SHELL-WAS-HERE", text)
        self.assertEqual(term.title(), TITLE, "the pane title is untouched")
        written = term.written()
        self.assertIn(b"\x1b[38;5;", written, "the monitor draws in colour")
        self.assertEqual(foreign(written, OWN_SGR + b"|" + OWN_SCREEN), [])
        # The program's own sequences, in the order of its start and end.
        self.assertTrue(written.startswith(b"\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l\x1b[?7l\x1b[?2004h"), written[:60])
        self.assertTrue(written.endswith(GIVEN_BACK), written[-60:])
        self.assertEqual(written.count(b"\x1b[?1049"), 2, "one switch each way")

    def test_every_feed_text_stays_text(self):
        counted = len(STREAM)
        with FeedServer(STREAM + [("hold",)]) as server, Monitored(120, 70) as term:
            term.start("-url", server.url())
            text = term.wait_for(rf"events {counted} ", timeout=30)
            # The rows of the list show the events of known channels.
            self.assertRegex(text, r"\d\d:\d\d:\d\d mimir ")
            # The selected event's payload in the detail pane, event after
            # event up the list.
            term.keys("Enter")
            for _ in range(12):
                term.keys("k")
                time.sleep(0.1)
            time.sleep(1.2)  # a tick redraws the header once more
            self.check_screen(term)

    def test_a_dial_error_that_quotes_the_server_stays_text(self):
        target = "ws://ho" + NASTY.replace("\x00", "") + ".invalid:9/x"
        answer = b"HTTP/1.1 302 Found\r\nLocation: " + target.encode() + b"\r\nContent-Length: 0\r\n\r\n"
        with RawServer(lambda r: answer) as hop, Monitored(200, 24) as term:
            term.start("-url", hop.url())
            term.wait_for("error: failed to WebSocket dial", timeout=30)
            self.check_screen(term)


if __name__ == "__main__":
    unittest.main()
