"""The command line as a person meets it: usage, version, errors, statuses."""

import re
import unittest

from program import run

USAGE_HEAD = " _____  _    ___  _  _ ___ _\n"
USAGE_TAIL = "Channels: swaps, pools, inbound, mempool, mimir\nPress ? inside the TUI for keybindings.\n"


class CommandLine(unittest.TestCase):
    def test_version_goes_to_stdout_and_wins(self):
        for args in (["-version"], ["--version", "-raw", "-url", "ws://127.0.0.1:1/x"], ["-version=true"]):
            status, out, err = run(args)
            self.assertEqual((status, out, err), (0, "mossgrove-tarnel 1.0.0\n", ""), args)

    def test_help_prints_only_usage(self):
        for args in (["-h"], ["-help"], ["--help"]):
            status, out, err = run(args)
            self.assertEqual(status, 0, args)
            self.assertEqual(out, "")
            self.assertTrue(err.startswith(USAGE_HEAD), err)
            self.assertTrue(err.endswith(USAGE_TAIL), err)

    def test_errors_print_message_then_usage_and_exit_2(self):
        cases = [
            (["-raw=maybe"], 'invalid boolean value "maybe" for -raw: parse error'),
            (["-url"], "flag needs an argument: -url"),
            (["-version", "-bogus"], "flag provided but not defined: -bogus"),
            (["-=x"], "bad flag syntax: -=x"),
        ]
        for args, message in cases:
            status, out, err = run(args)
            self.assertEqual(status, 2, args)
            self.assertEqual(out, "")
            self.assertTrue(err.startswith(message + "\n" + USAGE_HEAD), err)
            self.assertTrue(err.endswith(USAGE_TAIL))

    def test_failed_dial_is_a_fatal_line_with_status_1(self):
        cases = [
            (["-raw", "-url", "ftp://127.0.0.1/x"], 'failed to WebSocket dial: unexpected url scheme: "ftp"'),
            (["-raw", "-url", "127.0.0.1/x"], 'failed to WebSocket dial: unexpected url scheme: ""'),
            (["-raw", "-url", "ws://[::1/x"], "failed to WebSocket dial: failed to parse url: "),
            (["-raw", "-url", "ws://127.0.0.1:1/x"], "failed to WebSocket dial: failed to send handshake request: "),
        ]
        for args, prefix in cases:
            status, out, err = run(args)
            self.assertEqual(status, 1, args)
            self.assertEqual(out, "")
            self.assertRegex(err, r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} " + re.escape(prefix) + r"[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
