"""Channel summaries as an operator reads them in raw mode, from a real feed."""

import base64
import json
import re
import subprocess
import unittest

from peers.feed import FeedServer
from program import BIN, run, run_on_terminal


def envelope(channel, typ, data):
    return json.dumps({"channel": channel, "type": typ, "data": data})


def bodies(out):
    """Every line without its clock, as `channel type body`."""
    lines = out.split("\n")
    assert lines[-1] == "", out
    for line in lines[:-1]:
        assert re.match(r"\d\d:\d\d:\d\d ", line), line
    return [line[9:] for line in lines[:-1]]


TX = "9F3A1C2B77D04E8F11AA"


class SwapLife(unittest.TestCase):
    def test_snapshot_progress_completion_and_after(self):
        script = [
            envelope("swaps", "snapshot", [{"tx_id": TX, "source_asset": "BTC.BTC",
                                            "target_asset": "ETH.USDC-0X1234ABCD", "count": 2}]),
            envelope("swaps", "progress", {"tx_id": TX, "count": 3, "quantity": 10, "in": "150000000", "out": "0"}),
            envelope("swaps", "progress", {"tx_id": TX, "count": 10, "quantity": 10, "in": "0", "out": "0"}),
            envelope("swaps", "complete", {"tx_id": TX}),
            envelope("swaps", "progress", {"tx_id": TX, "count": 1, "quantity": 10}),
        ]
        with FeedServer(script) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        pair = "BTC -> USDC" + " " * 9
        self.assertEqual(bodies(out), [
            "swaps    snapshot  snapshot received",
            "swaps    progress  9F3A1C2B  " + pair + "  in=1.50       out=0             3/10    30%",
            "swaps    progress  9F3A1C2B  " + pair + "   10/10   100%",
            "swaps    complete  9F3A1C2B  " + pair + "  done",
            "swaps    progress  9F3A1C2B  ? -> ?" + " " * 14 + "    1/10    10%",
        ])


def tx_of(*runs):
    return base64.b64encode(b"\x0a" + b"\x12\x01".join(r.encode() for r in runs) + b"\x12").decode()


class PendingDetails(unittest.TestCase):
    def test_a_detail_is_cut_before_its_controls_are_scrubbed(self):
        # A memo's JSON object whose name decodes to controls: each takes one
        # byte of the details' 100 and shows as one U+FFFD, whole.
        def names(n):
            return {"tx": tx_of("/types.MsgX", '{"' + "\\u0001" * n + '":1}')}
        script = [envelope("mempool", "new_tx", names(40)), envelope("mempool", "new_tx", names(101))]
        with FeedServer(script) as server:
            p = subprocess.run([BIN, "-raw", "-url", server.url()], capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        # Strictly: a cut that split a U+FFFD would leave bytes that are not UTF-8.
        self.assertEqual(bodies(p.stdout.decode("utf-8")), [
            "mempool  new       MsgX                   " + "\ufffd" * 40,
            "mempool  new       MsgX                   " + "\ufffd" * 97 + "...",
        ])


class EveryChannel(unittest.TestCase):
    def test_one_line_each(self):
        script = [
            envelope("pools", "update", {"asset": "BTC.BTC", "balance_rune": "123456789000",
                                         "balance_asset": "250000000", "status": "Available"}),
            envelope("pools", "update", {"asset": "ETH.ETH", "balance_rune": "1", "status": "Staged"}),
            envelope("inbound", "update", {"chain": "ETH", "halted": True, "gas_rate": "30"}),
            envelope("mimir", "set", {"key": "MAXRUNESUPPLY", "value": 50000000000000000}),
            envelope("mempool", "new_tx", {"tx": tx_of("/types.MsgDeposit", "*=:ETH.ETH:0xabc123:0/1/0")}),
            envelope("mempool", "new_tx", {"tx": tx_of("/cosmos.bank.v1beta1.MsgSend", "thor1aaa", "rune", "150000000")}),
            envelope("mempool", "new_tx", {"tx": "not base64!"}),
            envelope("blocks", "tick", {"height": 1}),
        ]
        with FeedServer(script) as server:
            status, out, err = run(["-raw", "-url", server.url()])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(bodies(out), [
            "pools    update    BTC.BTC        R1234.56        A2.50          ",
            "pools    update    ETH.ETH        R0.00000001     A0               Staged",
            "inbound  update    ETH    HALTED  G30",
            "mimir    set       MAXRUNESUPPLY                  50000000000000000",
            "mempool  new       MsgDeposit             =:ETH.ETH:0xabc123:0/1/0",
            "mempool  new       MsgSend                1.50 RUNE",
            "mempool  new       not base64!",
            'blocks   tick      {"height": 1}',
        ])

    def test_colour_on_a_terminal_is_the_same_text(self):
        script = [envelope("inbound", "update", {"chain": "BTC", "halted": False, "gas_rate": "7"})]
        with FeedServer(script) as server:
            status, out, _ = run(["-raw", "-url", server.url()], env={"CLICOLOR_FORCE": "1", "TERM": "xterm-256color"})
        self.assertEqual(status, 0)
        self.assertIn("\x1b[", out)
        plain = re.sub("\x1b\\[[0-9;]*m", "", out)
        self.assertEqual(bodies(plain), ["inbound  update    BTC    active  G7"])

    def test_a_terminal_gets_256_colours(self):
        script = [envelope("inbound", "update", {"chain": "BTC", "halted": False, "gas_rate": "7"})]
        with FeedServer(script) as server:
            status, out = run_on_terminal(["-raw", "-url", server.url()])
        self.assertEqual(status, 0)
        text = out.decode()
        self.assertIn("\x1b[38;5;243m", text)  # the dim clock
        self.assertIn("\x1b[38;5;186minbound \x1b[0m", text)
        self.assertIn("\x1b[38;5;151mactive\x1b[0m", text)


if __name__ == "__main__":
    unittest.main()
