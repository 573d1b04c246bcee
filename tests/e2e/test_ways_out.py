"""Every way out of the monitor while the terminal misbehaves: a terminal
that stops reading (a frozen window, a stalled ssh link), one that goes away
while SIGHUP is ignored, a paste whose end never comes, signals that kill,
and ctrl+z and fg again and again. The program must end when asked, give
the terminal back as it found it, and never draw on the shell's screen."""

import fcntl
import os
import pty
import re
import resource
import signal
import struct
import subprocess
import termios
import threading
import time
import unittest

from peers.feed import FeedServer
from program import BIN
from simulator import Simulator
from test_monitor import Monitor, pool

# Generous: what is checked is that the program ends at all, not how fast
# (the figures are printed); before it was mended it never did.
ENDS_WITHIN = 5
# The sequences that give the screen back, as the program writes them.
GIVEN_BACK = re.compile(rb"\x1b\[0m(?:\x1b\[\?2004l)?\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l$")


class PtyMonitor:
    """The monitor with a pseudo-terminal of the test's own for its input,
    output and error: the test reads what it draws (or never does) and
    types into it."""

    def __init__(self, url, width=160, height=50, read=True, ignore_hup=False):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        self.modes = termios.tcgetattr(self.slave)
        env = {k: v for k, v in os.environ.items() if k not in ("CLICOLOR", "CLICOLOR_FORCE", "CI")}
        env.update({"TERM": "xterm-256color", "NO_COLOR": "1"})

        def child():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the killing signals dump no core
            if ignore_hup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        self.proc = subprocess.Popen([BIN, "-url", url], stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                     env=env, preexec_fn=child)
        self.out = bytearray()
        self.lock = threading.Lock()
        self.reader = None
        if read:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.out += chunk

    def written(self):
        with self.lock:
            return bytes(self.out)

    def wait_drawn(self, what=b"showing", timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if what in self.written():
                return
            time.sleep(0.05)
        raise AssertionError(f"no {what!r} drawn; the output ends {self.written()[-300:]!r}")

    def queued(self):
        """What the terminal holds that nobody has read."""
        return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0\0\0\0"))[0]

    def wait_stalled(self, timeout=30):
        """Waits until the terminal holds a full buffer that does not grow:
        the program's writes can go no further."""
        deadline = time.time() + timeout
        last, steady = -1, 0
        while time.time() < deadline:
            now = self.queued()
            steady = steady + 1 if now == last and now > 0 else 0
            if steady >= 10:
                return now
            last = now
            time.sleep(0.05)
        raise AssertionError(f"the terminal never filled up ({self.queued()} bytes held)")

    def type(self, data):
        os.write(self.master, data)

    def ended(self, timeout=ENDS_WITHIN):
        """(exit status, seconds it took), or None when it still runs."""
        began = time.monotonic()
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        return status, time.monotonic() - began

    def modes_now(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass
        if self.reader:
            self.reader.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class StalledTerminal(unittest.TestCase):
    def test_every_way_out_works_while_the_terminal_does_not_read(self):
        cases = [
            ("q", lambda m: m.type(b"q"), 0),
            ("ctrl+c", lambda m: m.type(b"\x03"), 0),
            ("SIGTERM", lambda m: m.proc.send_signal(signal.SIGTERM), 0),
            ("SIGHUP", lambda m: m.proc.send_signal(signal.SIGHUP), 0),
            ("SIGINT", lambda m: m.proc.send_signal(signal.SIGINT), 1),
        ]
        with Simulator("-rate", "400") as sim:
            for what, end, status in cases:
                with self.subTest(what), PtyMonitor(sim.url, read=False) as m:
                    held = m.wait_stalled()
                    end(m)
                    got = m.ended()
                    self.assertIsNotNone(got, f"still running {ENDS_WITHIN}s after {what}, {held} bytes unread")
                    print(f"\n{what} with {held} bytes unread: ended in {got[1]:.3f}s")
                    self.assertEqual(got[0], status)
                    self.assertEqual(m.modes_now(), m.modes, "the terminal's modes are given back")


class GoneTerminal(unittest.TestCase):
    def test_a_terminal_that_goes_away_ends_the_monitor_as_a_hang_up_does(self):
        with FeedServer([pool("A.A"), ("hold",)]) as server, PtyMonitor(server.url(), ignore_hup=True) as m:
            m.wait_drawn(b"showing 1")
            # The window is closed: the terminal's other side goes, and with
            # SIGHUP ignored only the input's end tells.
            os.close(m.master)
            m.master = -1
            got = m.ended()
            self.assertIsNotNone(got, "the monitor went on with nowhere to draw")
            self.assertEqual(got[0], 0)


KILLING = ["SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGTRAP", "SIGSYS", "SIGXCPU", "SIGXFSZ", "SIGVTALRM",
           "SIGPROF", "SIGSTKFLT", "SIGPWR"]


class KillingSignals(unittest.TestCase):
    def test_each_gives_the_terminal_back_and_kills_as_it_would(self):
        with FeedServer([pool("A.A"), ("hold",)]) as server:
            for name in KILLING:
                signo = getattr(signal, name, None)
                if signo is None:
                    continue
                with self.subTest(name), PtyMonitor(server.url()) as m:
                    m.wait_drawn(b"showing 1")
                    m.proc.send_signal(signo)
                    got = m.ended()
                    self.assertIsNotNone(got)
                    self.assertEqual(got[0], -signo, f"dies of {name}")
                    self.assertEqual(m.modes_now(), m.modes, "raw modes are undone")
                    # All it wrote has been read once the reader sees the end.
                    os.close(m.slave)
                    m.slave = -1
                    m.reader.join(10)
                    self.assertRegex(m.written(), GIVEN_BACK)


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


class Suspend(unittest.TestCase):
    def test_ctrl_z_and_fg_again_and_again_never_draw_on_the_shell(self):
        # A busy feed: a frame is due at every moment, also the one after fg.
        with Simulator("-rate", "200") as sim, Monitor(100, 60) as term:
            term.start("-url", sim.url)
            term.wait_for(r"connected  up ")
            for cycle in range(6):
                term.keys("C-z")
                shell = term.wait_for(r"Stopped", timeout=20)
                self.assertEqual(term._tmux("display-message", "-p", "#{alternate_on}").strip(), "0")
                self.assertNotIn("MOSSGrove", shell, f"a frame on the shell's screen, cycle {cycle}")
                self.assertIn("SHELL-WAS-HERE", shell)
                term.run("fg")
                term.wait_for(r"  MOSSGrove  connected", timeout=20)
                self.assertEqual(term._tmux("display-message", "-p", "#{alternate_on}").strip(), "1")
            term.keys("q")
            # The command line went on when the program first stopped: the
            # status comes from fg.
            term.wait_for(lambda s: term._tmux("display-message", "-p", "#{alternate_on}").strip() == "0",
                          what="the shell's screen")
            term.keep_status()
            text = term.ended(0)
            self.assertNotIn("MOSSGrove", text, "the shell's screen holds nothing of the program")
            self.assertNotIn("showing", text)


if __name__ == "__main__":
    unittest.main()
