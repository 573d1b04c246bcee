"""A real terminal for the end-to-end tests: a tmux server of its own, one
pane running an interactive shell at a fixed size, driven with send-keys and
read with capture-pane. The shell lets a test check what a program leaves
behind: the screen it found, the terminal modes, its exit status."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time


class Timeout(AssertionError):
    pass


class Terminal:
    def __init__(self, width=100, height=40, env=None):
        self.dir = tempfile.mkdtemp(prefix="tarnel-tmux-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.width, self.height = width, height
        # The shell gets its settings on its command line: a tmux server
        # hands its panes an environment of its own.
        settings = {"PS1": "$ ", "TERM": "xterm-256color", "HISTFILE": "/dev/null"}
        settings.update(env or {})
        unset = " ".join(f"-u {name}" for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "TMUX")
                         if name not in settings)
        shell = f"env {unset} " + " ".join(f"{k}={shlex.quote(v)}" for k, v in settings.items())
        client_env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                   shell + " bash --norc --noprofile", env=client_env)
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("set-option", "-g", "remain-on-exit", "on")
        self._tmux("resize-window", "-x", str(width), "-y", str(height))
        self.wait_for(lambda s: s.startswith("$"), what="the shell prompt")

    def _tmux(self, *args, env=None, check=True):
        p = subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True, env=env, timeout=30)
        if check and p.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {p.stderr.decode(errors='replace')}")
        return p.stdout.decode("utf-8", "replace")

    # Reading

    def lines(self):
        """The visible screen, one string per row, without the blanks at the
        end of each row and the empty rows at the bottom."""
        rows = self._tmux("capture-pane", "-p").split("\n")
        while rows and rows[-1] == "":
            rows.pop()
        return rows

    def screen(self):
        return "\n".join(self.lines())

    def styled(self):
        """The screen with its colours, as tmux re-encodes them."""
        return self._tmux("capture-pane", "-p", "-e")

    def wait_for(self, test, timeout=20, what=None):
        """Polls the screen until test(text) holds (a callable, or a regular
        expression searched for); returns the screen's text."""
        if isinstance(test, str):
            pattern = re.compile(test, re.M)
            test = lambda s: pattern.search(s) is not None  # noqa: E731
            what = what or pattern.pattern
        deadline = time.time() + timeout
        text = ""
        while time.time() < deadline:
            text = self.screen()
            if test(text):
                return text
            time.sleep(0.05)
        raise Timeout(f"waited {timeout}s for {what}; the screen:\n{text}")

    def holds(self, test, seconds):
        """True when test(screen) stays true for the whole period."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if not test(self.screen()):
                return False
            time.sleep(0.1)
        return True

    # Driving

    def keys(self, *keys):
        """tmux key names: "q", "Enter", "C-c", "Escape", "Up"..."""
        self._tmux("send-keys", *keys)

    def type(self, text):
        self._tmux("send-keys", "-l", text)

    def run(self, command):
        """Types a shell command and Enter."""
        self.type(command)
        self.keys("Enter")

    def resize(self, width, height):
        self.width, self.height = width, height
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def shell_pid(self):
        return int(self._tmux("display-message", "-p", "#{pane_pid}").strip())

    def child_pid(self, timeout=10):
        """The pid of the program the shell is running."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            p = subprocess.run(["pgrep", "-P", str(self.shell_pid())], capture_output=True, text=True)
            pids = p.stdout.split()
            if pids:
                return int(pids[0])
            time.sleep(0.05)
        raise Timeout("the shell started no program")

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
