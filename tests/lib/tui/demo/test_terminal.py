"""The terminal framework in a real terminal: a tmux pane runs an
interactive bash, bash runs the demo program, and the test types keys, sends
signals and reads the pane. Every way out must leave the shell's screen and
terminal modes as they were.

What the shell finds out (the demo's exit status, whether the modes are the
same) it writes to files, not to the screen: after a resize on the
alternate screen tmux can carry text over to the shell's screen, and a line
the shell prints there may end up joined to the one before."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

DEADLINE = 30  # seconds; the machine is shared and the demo runs under sanitizers
BEFORE = "marker-before-demo"


class Pane:
    """One tmux server of its own with one 80x24 pane running bash."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tui-test-")
        self.socket = "tui-test-" + uuid.uuid4().hex[:12]
        shell = "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", "-s", "t", shell)
        self.path = self.tmux("display-message", "-p", "#{socket_path}").strip()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True, check=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if self.path and os.path.exists(self.path):
            os.unlink(self.path)
        shutil.rmtree(self.dir, ignore_errors=True)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def run(self, command):
        self.type(command)
        self.keys("Enter")

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def flag(self, name):
        return self.tmux("display-message", "-p", "-t", "t", "#{%s}" % name).strip()

    def wait_for(self, test, what):
        end = time.monotonic() + DEADLINE
        while True:
            screen = self.screen()
            if test(screen):
                return screen
            if time.monotonic() > end:
                raise AssertionError("no %s on the screen:\n%s" % (what, screen))
            time.sleep(0.05)

    def wait_for_file(self, name):
        """The line the shell wrote to the file name in the pane's folder."""
        path = os.path.join(self.dir, name)
        end = time.monotonic() + DEADLINE
        while True:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text.endswith("\n"):  # written whole
                    return text[:-1]
            if time.monotonic() > end:
                raise AssertionError("no %s from the shell; the screen:\n%s" % (name, self.screen()))
            time.sleep(0.05)

    def forget(self, name):
        path = os.path.join(self.dir, name)
        if os.path.exists(path):
            os.unlink(path)

    def wait_for_line(self, pattern):
        rx = re.compile(pattern)
        screen = self.wait_for(lambda s: any(rx.fullmatch(l) for l in s.splitlines()), repr(pattern))
        return next(rx.fullmatch(l) for l in screen.splitlines() if rx.fullmatch(l))


class Terminal(unittest.TestCase):
    def setUp(self):
        self.pane = Pane()
        self.addCleanup(self.pane.close)
        self.marks = 0
        self.pane.wait_for_line(r"\$")
        self.pane.run("s0=$(stty -g); echo " + BEFORE)
        self.pane.wait_for_line(BEFORE)

    def start_demo(self):
        self.pane.forget("status")
        self.pane.run('"$TUI_DEMO"; ' + self.keep_status())
        pid = int(self.pane.wait_for_line(r"tui demo pid (\d+)").group(1))
        self.pane.wait_for_line(r'keys 0 last "none"')
        self.assertEqual(self.pane.flag("alternate_on"), "1")
        self.assertEqual(self.pane.flag("cursor_flag"), "0")
        return pid

    def keep_status(self):
        """The command that writes the last command's status for end_with."""
        return "echo $? > %s/status" % self.pane.dir

    def assert_given_back(self):
        """The shell's screen with its old content, the cursor shown, and
        the modes the shell had before the demo; returns the screen."""
        self.pane.forget("stty")
        self.marks += 1
        # The shell's mark comes after all the demo wrote: once it shows, so
        # does everything before it. printf puts the mark together, so that
        # the command line itself never shows it.
        self.pane.run('[ "$(stty -g)" = "$s0" ] && echo same > %s/stty || echo changed > %s/stty; '
                      "printf '%%s-%%d\\n' BACK %d" % (self.pane.dir, self.pane.dir, self.marks))
        screen = self.pane.wait_for(lambda s: "BACK-%d" % self.marks in s, "the shell's mark")
        self.assertEqual(self.pane.flag("alternate_on"), "0")
        self.assertEqual(self.pane.flag("cursor_flag"), "1")
        self.assertRegex(screen, "(?m)^%s$" % BEFORE)
        self.assertNotIn("tui demo", screen)
        self.assertEqual(self.pane.wait_for_file("stty"), "same")
        return screen

    def end_with(self, status):
        self.assertEqual(self.pane.wait_for_file("status"), str(status))

    def expect_key(self, name):
        self.pane.wait_for_line(r'keys \d+ last "%s"' % re.escape(name))

    def test_keys_are_named_and_q_gives_the_terminal_back(self):
        self.start_demo()
        self.pane.wait_for_line("size 80x24")
        for keys, name in [
            (["a"], "a"),
            (["Up"], "up"),
            (["C-c"], "ctrl+c"),  # a key in raw mode, not a signal
            (["F5"], "f5"),
            (["Home"], "home"),
            (["BSpace"], "backspace"),
            (["Escape"], "esc"),
            (["M-x"], "alt+x"),
            (["Enter"], "enter"),
        ]:
            self.pane.keys(*keys)
            self.expect_key(name)
        self.pane.type("é")
        self.expect_key("é")

        self.pane.tmux("set-buffer", "-b", "p", "pasted text")
        self.pane.tmux("paste-buffer", "-p", "-b", "p", "-t", "t")
        self.expect_key("pasted text")
        self.pane.wait_for_line(r'keys 11 last "pasted text"')

        self.pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        self.pane.wait_for_line("size 100x30")

        self.pane.type("q")
        self.end_with(0)
        self.assert_given_back()

    def test_sigterm_ends_it_without_an_error(self):
        os.kill(self.start_demo(), signal.SIGTERM)
        self.end_with(0)
        self.assert_given_back()

    def test_sighup_ends_it_without_an_error(self):
        os.kill(self.start_demo(), signal.SIGHUP)
        self.end_with(0)
        self.assert_given_back()

    def test_sigint_ends_it_with_the_interrupt_error(self):
        pid = self.start_demo()
        os.kill(pid, signal.SIGINT)
        self.end_with(1)
        self.assertIn("demo: program was interrupted\n", self.assert_given_back())

    def test_a_crash_gives_the_terminal_back_and_dies_of_its_signal(self):
        self.start_demo()
        self.pane.type("!")
        self.end_with(128 + signal.SIGSEGV)
        self.assert_given_back()

    def test_ctrl_z_gives_the_terminal_back_and_fg_takes_it_again(self):
        self.start_demo()
        self.pane.type("a")
        self.expect_key("a")
        self.pane.keys("C-z")
        self.pane.wait_for_line(r"\[1\]\+\s+Stopped.*")
        self.assert_given_back()

        self.pane.run("fg")
        self.pane.wait_for_line(r'keys 1 last "a"')
        self.assertEqual(self.pane.flag("alternate_on"), "1")
        self.pane.type("b")  # raw input again: no Enter needed
        self.expect_key("b")
        self.pane.type("q")
        # The command line went on when the demo stopped; fg gives the status.
        self.pane.wait_for(lambda s: self.pane.flag("alternate_on") == "0", "main screen")
        self.pane.forget("status")
        self.pane.run(self.keep_status())
        self.end_with(0)
        self.assert_given_back()


if __name__ == "__main__":
    unittest.main()
