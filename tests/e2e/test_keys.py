"""The monitor's keys in a real terminal, pressed as a person would: the real
binary in tmux against a scripted feed, the screen read back after every
step. Each step waits for the screen to show its effect."""

import json
import threading
import unittest

from peers.feed import FeedServer
from test_monitor import CLOCK, HINT, SWAP, Monitor, envelope, footer, pool

WIDTH, HEIGHT = 100, 40
RULE = "─" * WIDTH

MIMIR = envelope("mimir", "set", {"key": "HALTTRADING", "value": 0})
INBOUND = envelope("inbound", "update", {"chain": "BTC", "halted": False, "gas_rate": "12"})
NOISE = envelope("mimir", "set", {"key": "MAXRUNESUPPLY", "value": 50000000000000000})

# A swap whose payload runs far past the pane's rows once indented.
LONG_DATA = {"tx_id": "77AA0000BEEF", "source_asset": "BTC.BTC", "target_asset": "ETH.ETH", "last_height": 4300,
             "hops": [{"pool": f"P{i}.P{i}", "in": str(1000 + i), "out": str(2000 + i)} for i in range(30)]}
LONG = envelope("swaps", "update", LONG_DATA)
# The pane's text: two spaces a level, as json.dumps writes it; every line
# here is shorter than the wrap limit (width - 6).
LONG_TEXT = json.dumps(LONG_DATA, indent=2).split("\n")
SWAP_TEXT = json.dumps(json.loads(SWAP)["data"], indent=2).split("\n")


class Parts:
    """The main screen cut at its separators: the list window (or the
    selection window), the pane while it is open, the footer."""

    def __init__(self, text):
        rows = text.split("\n")
        rules = [i for i, row in enumerate(rows) if row == RULE]
        self.rows = rows
        self.window = rows[8:rules[1]]
        self.pane = rows[rules[1] + 1:rules[2]] if len(rules) == 3 else None
        self.footer = rows[rules[-1] + 1] if len(rules) >= 2 else ""
        self.listed = [row for row in self.window if row]


def parts(test):
    """A wait_for test over the screen's parts; false while the screen is
    not the main screen."""
    def check(text):
        rows = text.split("\n")
        if len(rows) < 10 or rows[6] != HINT or sum(row == RULE for row in rows) < 2:
            return False
        return test(Parts(text))
    return check


def pane_of(lines, first, shown, total):
    """The pane as drawn: an arrow line above when scrolled, the shown lines
    after four spaces, the count of what is below."""
    drawn = ["    ▲ scroll up"] if first > 0 else []
    drawn += ["    " + line for line in lines[first:first + shown]]
    if first + shown < total:
        drawn.append(f"    ▼ {total - first - shown} more lines")
    return drawn


class Keys(unittest.TestCase):
    def setUp(self):
        self.server = None
        self.term = None

    def tearDown(self):
        if self.term:
            self.term.close()
        if self.server:
            self.server.close()

    def monitor(self, script, *args):
        self.server = FeedServer(script)
        self.term = Monitor(WIDTH, HEIGHT)
        self.term.start("-url", self.server.url(), *args)
        return self.term

    def until(self, test, what):
        return Parts(self.term.wait_for(parts(test), what=what))

    def quit(self):
        self.term.keys("q")
        self.term.ended(0)

    def test_type_a_filter_and_remove_it(self):
        term = self.monitor([SWAP, pool("BTC.BTC"), pool("ETH.ETH"), ("hold",)])
        self.until(lambda p: "showing 3" in p.footer, "three events")
        term.keys("/")
        self.until(lambda p: p.footer.endswith("filter: █"), "the filter being typed")
        term.type("eth.")
        s = self.until(lambda p: p.footer.endswith("filter: eth.█"), "the filter typed")
        self.assertEqual(s.footer, "  showing 1  noise:hidden  deflate:on  filter: eth.█")
        self.assertEqual(len(s.listed), 1)
        self.assertRegex(s.listed[0], CLOCK + r" pools    update    ETH\.ETH ")
        # While typing, q is a letter; backspace takes it back.
        term.keys("q")
        s = self.until(lambda p: p.footer.endswith("filter: eth.q█"), "q typed")
        self.assertIn("showing 0", s.footer)
        term.keys("BSpace")
        self.until(lambda p: p.footer.endswith("filter: eth.█"), "q taken back")
        term.keys("Enter")
        s = self.until(lambda p: p.footer.endswith("filter: eth."), "the filter in force")
        self.assertEqual(len(s.listed), 1)
        # "/" empties it, enter leaves it empty: every event again.
        term.keys("/")
        s = self.until(lambda p: p.footer.endswith("filter: █"), "an empty filter being typed")
        self.assertEqual(len(s.listed), 3)
        term.keys("Enter")
        s = self.until(lambda p: p.footer == "  showing 3  noise:hidden  deflate:on", "no filter")
        self.quit()

    def test_focus_a_channel_and_go_back(self):
        # inbound is not subscribed: its event is kept, and shown only when
        # inbound is enabled.
        term = self.monitor([SWAP, pool("BTC.BTC"), MIMIR, INBOUND, ("hold",)], "-channels", "swaps,pools,mimir")
        s = self.until(lambda p: "events 4 " in p.rows[4], "four events")
        self.assertIn("showing 3", s.footer)
        term.keys("2")
        s = self.until(lambda p: "FOCUS" in p.footer, "the focus")
        self.assertEqual(s.rows[5], "  a:unfocus  1:swaps(1)  2:pools(1)  3:inbound(1)  4:mempool(0)  5:mimir(1)")
        self.assertEqual(s.footer, "  showing 1  noise:hidden  deflate:on  FOCUS")
        self.assertRegex(s.listed[0], CLOCK + r" pools    update    BTC\.BTC ")
        term.keys("Escape")
        s = self.until(lambda p: "FOCUS" not in p.footer, "the focus ended by esc")
        self.assertEqual(s.rows[5], "  a:all  1:swaps(1)  2:pools(1)  3:inbound(1)  4:mempool(0)  5:mimir(1)")
        self.assertIn("showing 3", s.footer)
        # Another digit moves the focus; a brings back the set from before.
        term.keys("1")
        s = self.until(lambda p: "FOCUS" in p.footer and "showing 1" in p.footer, "swaps alone")
        self.assertRegex(s.listed[0], CLOCK + r" swaps    new ")
        term.keys("3")
        s = self.until(lambda p: "FOCUS" in p.footer and p.listed and " inbound " in p.listed[0], "inbound alone")
        self.assertIn("showing 1", s.footer)
        term.keys("a")
        s = self.until(lambda p: "FOCUS" not in p.footer, "the focus ended by a")
        self.assertIn("showing 3", s.footer)
        self.assertTrue(s.rows[5].startswith("  a:all  "))
        # Not focused, a turns all five on, then all five off, then on.
        term.keys("a")
        self.until(lambda p: "showing 4" in p.footer, "every channel on")
        term.keys("a")
        self.until(lambda p: "showing 0" in p.footer, "every channel off")
        term.keys("a")
        self.until(lambda p: "showing 4" in p.footer, "every channel on again")
        self.quit()

    def test_pause_and_clear(self):
        first, second = threading.Event(), threading.Event()
        term = self.monitor([pool("A.A"), ("wait", first), pool("B.B"), ("wait", second), pool("C.C"), ("hold",)])
        self.until(lambda p: "showing 1" in p.footer, "the first event")
        term.keys("p")
        self.until(lambda p: "PAUSED" in p.footer, "the pause")
        first.set()
        s = self.until(lambda p: "events 2 " in p.rows[4], "the second event counted")
        self.assertIn("showing 1", s.footer, "counted, not kept")
        term.keys("Space")
        self.until(lambda p: "PAUSED" not in p.footer, "the stream again")
        second.set()
        s = self.until(lambda p: "showing 2" in p.footer, "the third event")
        self.assertRegex(s.listed[0], r" A\.A ")
        self.assertRegex(s.listed[1], r" C\.C ")
        term.keys("c")
        s = self.until(lambda p: "showing 0" in p.footer, "an empty list")
        self.assertEqual(s.listed, [])
        self.assertIn("events 3 ", s.rows[4], "the counters stay")
        self.assertIn("2:pools(3)", s.rows[5])
        self.quit()

    def test_noisy_events_hidden_and_shown(self):
        term = self.monitor([pool("BTC.BTC"), NOISE, ("hold",)])
        s = self.until(lambda p: "events 2 " in p.rows[4], "both events")
        self.assertEqual(s.footer, "  showing 1  noise:hidden  deflate:on")
        term.keys("n")
        s = self.until(lambda p: "showing 2" in p.footer, "the noisy event")
        self.assertEqual(s.footer, "  showing 2  deflate:on")
        self.assertRegex(s.listed[1], CLOCK + r" mimir    set       MAXRUNESUPPLY ")
        term.keys("n")
        s = self.until(lambda p: "showing 1" in p.footer, "noise hidden again")
        self.assertNotIn("MAXRUNESUPPLY", "\n".join(s.listed))
        self.quit()

    def test_the_detail_pane(self):
        term = self.monitor([SWAP, pool("BTC.BTC"), LONG, ("hold",)])
        self.until(lambda p: "showing 3" in p.footer, "three events")
        # Opens on the newest: 15 rows of budget at height 40, 14 lines shown.
        term.keys("Enter")
        s = self.until(lambda p: p.pane is not None, "the pane")
        self.assertEqual(len(s.window), 12)
        self.assertRegex(s.window[2], r"^▶ " + CLOCK + r" swaps    update    77AA0000")
        self.assertTrue(s.window[0].startswith("  ") and s.window[1].startswith("  "))
        self.assertEqual(s.pane, pane_of(LONG_TEXT, 0, 14, len(LONG_TEXT)))
        # k moves the selection up, to a short payload.
        term.keys("k")
        s = self.until(lambda p: p.window[1].startswith("▶ "), "the pool selected")
        self.assertEqual(s.pane, ["    {", '      "asset": "BTC.BTC",', '      "balance_rune": "100000000",',
                                  '      "balance_asset": "200000000",', '      "status": "Available"', "    }"])
        term.keys("k")
        s = self.until(lambda p: p.window[0].startswith("▶ "), "the swap selected")
        self.assertEqual(s.pane, pane_of(SWAP_TEXT, 0, len(SWAP_TEXT), len(SWAP_TEXT)))
        term.keys("j")
        self.until(lambda p: p.window[1].startswith("▶ "), "the pool again")
        term.keys("Down")
        s = self.until(lambda p: p.window[2].startswith("▶ "), "the long swap again")
        self.assertEqual(s.pane, pane_of(LONG_TEXT, 0, 14, len(LONG_TEXT)))
        # l and h scroll the text a line at a time.
        term.keys("l")
        s = self.until(lambda p: p.pane[0] == "    ▲ scroll up", "the text scrolled")
        self.assertEqual(s.pane, pane_of(LONG_TEXT, 1, 14, len(LONG_TEXT)))
        term.keys("Right")
        self.until(lambda p: p.pane == pane_of(LONG_TEXT, 2, 14, len(LONG_TEXT)), "two lines down")
        term.keys("h")
        self.until(lambda p: p.pane == pane_of(LONG_TEXT, 1, 14, len(LONG_TEXT)), "one line back")
        term.keys("Left")
        self.until(lambda p: p.pane == pane_of(LONG_TEXT, 0, 14, len(LONG_TEXT)), "the top again")
        # esc closes it: the list window is back.
        term.keys("Escape")
        s = self.until(lambda p: p.pane is None, "the list window")
        self.assertEqual(len(s.listed), 3)
        self.assertFalse(any(row.startswith("▶") for row in s.rows))
        self.quit()

    def test_help_closes_on_any_key(self):
        go = threading.Event()
        term = self.monitor([pool("A.A"), ("wait", go), pool("B.B"), ("hold",)])
        self.until(lambda p: "showing 1" in p.footer, "the first event")
        term.keys("?")
        text = term.wait_for("press any key to close")
        rows = text.split("\n")
        self.assertEqual(rows[0], "")
        self.assertEqual(rows[1], "   _____  _    ___  _  _ ___ _")
        self.assertEqual(rows[5], "  MOSSGrove  v1.0.0")
        self.assertEqual(rows[9], "  Navigation")
        self.assertEqual(rows[10], "  k / ↑          scroll up")
        self.assertEqual(rows[27], "  c              clear events")
        self.assertEqual(rows[29], "  1:swaps  2:pools  3:inbound  4:mempool  5:mimir")
        self.assertEqual(rows[31], RULE)
        self.assertEqual(rows[32], "  press any key to close")
        # Events go on arriving behind it.
        go.set()
        self.assertTrue(term.holds(lambda s: "press any key to close" in s, 1))
        term.keys("x")
        s = self.until(lambda p: "showing 2" in p.footer, "the main screen with the new event")
        self.assertRegex(s.listed[1], r" B\.B ")
        self.quit()

    def test_quit_keys_on_the_help_screen_only_close_it(self):
        for quit_key in ("q", "C-c"):
            with self.subTest(quit_key):
                term = self.monitor([pool("A.A"), ("hold",)])
                self.until(lambda p: "showing 1" in p.footer, "the first event")
                term.keys("?")
                term.wait_for("press any key to close")
                term.keys(quit_key)
                self.until(lambda p: "showing 1" in p.footer, "the main screen")
                self.assertTrue(term.holds(lambda s: not term.has_ended() and HINT in s, 1))
                term.keys(quit_key)
                term.ended(0)
                self.term.close()
                self.server.close()
                self.term = self.server = None

    def test_z_with_the_pane_open(self):
        self.server = FeedServer(lambda n: [SWAP, pool(f"C{n}.C{n}"), ("hold",)])
        term = self.term = Monitor(WIDTH, HEIGHT)
        term.start("-url", self.server.url())
        self.until(lambda p: "showing 2" in p.footer, "two events")
        term.keys("Enter")
        s = self.until(lambda p: p.pane is not None, "the pane")
        self.assertIn('      "asset": "C0.C0",', s.pane)
        term.keys("z")
        s = self.until(lambda p: "showing 4" in p.footer, "the events of the new connection")
        self.assertIn("deflate:off", s.footer)
        # The pane stays open on the same entry, counted from the oldest.
        self.assertRegex(s.window[1], r"^▶ .* C0\.C0 ")
        self.assertIn('      "asset": "C0.C0",', s.pane)
        self.assertIn("permessage-deflate", self.server.headers[0].get("Sec-WebSocket-Extensions", ""))
        self.assertIsNone(self.server.headers[1].get("Sec-WebSocket-Extensions"))
        self.quit()


if __name__ == "__main__":
    unittest.main()
