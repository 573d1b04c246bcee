"""The shell completions of both programs: bash driven through its
completion functions, zsh through a real interactive shell on a
pseudo-terminal, and both held to the options each program's usage text
lists, so that an option added without its completion fails here."""

import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from program import BIN
from simulator import SIM

COMPLETIONS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "completions"))
FUNCTIONS = {"mossgrove-tarnel": "_mossgrove_tarnel", "tarnel-sim": "_tarnel_sim"}


def usage_options(program):
    """The options the program's usage lists: {name: takes a value}."""
    # mossgrove-tarnel prints its usage after a flag it does not know;
    # tarnel-sim on --help. Both go to standard error.
    args = ["-no-such-flag"] if program == "mossgrove-tarnel" else ["--help"]
    binary = BIN if program == "mossgrove-tarnel" else SIM
    p = subprocess.run([binary] + args, capture_output=True, timeout=30)
    usage = p.stderr.decode()
    flags = usage.split("\nFlags:\n", 1)[1]
    options = {m.group(1): m.group(2) is not None for m in re.finditer(r"^  -(\S+)( string)?$", flags, re.M)}
    assert options, usage
    return options


def bash_complete(program, words, bash_file=None):
    """COMPREPLY of the program's completion function for the command line
    whose words are given, the last being completed."""
    script = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); %s; ' % FUNCTIONS[program]
    script += 'printf "%s\\n" "${COMPREPLY[@]}"'
    path = os.path.join(COMPLETIONS, bash_file or program)
    p = subprocess.run(["bash", "--norc", "-c", script, "bash", path, program] + words, capture_output=True,
                       timeout=30)
    if p.returncode != 0 or p.stderr:
        raise AssertionError("bash: status %d: %s" % (p.returncode, p.stderr.decode()))
    return sorted(line for line in p.stdout.decode().split("\n") if line)


@unittest.skipUnless(shutil.which("bash"), "needs bash")
class Bash(unittest.TestCase):
    def test_each_file_registers_its_program(self):
        for program, function in FUNCTIONS.items():
            p = subprocess.run(["bash", "--norc", "-c", 'source "$1"; complete -p "$2"', "bash",
                                os.path.join(COMPLETIONS, program), program], capture_output=True, timeout=30)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout.decode(), "complete -F %s %s\n" % (function, program))

    def test_completes_what_is_due(self):
        # (what it shows, program, words, COMPREPLY)
        cases = [
            ("single-dash names", "mossgrove-tarnel", ["-"],
             ["-channels", "-h", "-help", "-raw", "-url", "-version"]),
            ("double-dash names", "mossgrove-tarnel", ["--"],
             ["--channels", "--h", "--help", "--raw", "--url", "--version"]),
            ("a begun name", "mossgrove-tarnel", ["--ch"], ["--channels"]),
            ("names on an empty word", "tarnel-sim", [""],
             ["-count", "-h", "-help", "-keep", "-listen", "-quiet", "-rate", "-record", "-record-max", "-replay",
              "-seed", "-upstream"]),
            ("the part after the last comma", "mossgrove-tarnel", ["-channels", "swaps,po"], ["swaps,pools"]),
            ("no name given twice", "mossgrove-tarnel", ["-channels", "swaps,mimir,"],
             ["swaps,mimir,inbound", "swaps,mimir,mempool", "swaps,mimir,pools"]),
            ("names with blanks around them are given too", "mossgrove-tarnel", ["-channels", "pools , m"],
             ["pools , mempool", "pools , mimir"]),
            ("every channel for an empty list", "mossgrove-tarnel", ["--channels", ""],
             ["inbound", "mempool", "mimir", "pools", "swaps"]),
            # bash splits -channels=swaps,m into three words and replaces the last
            ("a list after = split off by bash", "mossgrove-tarnel", ["-channels", "=", "swaps,m"],
             ["swaps,mempool", "swaps,mimir"]),
            ("a list right after =", "mossgrove-tarnel", ["--channels", "="],
             ["inbound", "mempool", "mimir", "pools", "swaps"]),
            ("a list after = in one word", "mossgrove-tarnel", ["-channels=swaps,p"], ["-channels=swaps,pools"]),
            ("a boolean's value after =", "mossgrove-tarnel", ["-raw", "=", "f"], ["false"]),
            ("no option where -url's value is due", "mossgrove-tarnel", ["-url", "-"], []),
            ("no option where --channels's value is due", "mossgrove-tarnel", ["--channels", "--"], []),
            ("options again after the value", "mossgrove-tarnel", ["-url", "-raw", "-r"], ["-raw"]),
            ("a value given after = is not waited for", "mossgrove-tarnel", ["-url=ws://h/x", "-v"], ["-version"]),
            ("a boolean takes no value", "mossgrove-tarnel", ["-raw", "-v"], ["-version"]),
            ("nothing after a word that ends the options", "mossgrove-tarnel", ["foo", "-r"], []),
            ("nothing after --", "mossgrove-tarnel", ["--", "-r"], []),
            ("host:port, which bash splits at the colon", "tarnel-sim", ["-listen", "127.0.0.1", ":", "0", "-q"],
             ["-quiet"]),
            ("no option where -keep's value is due", "tarnel-sim", ["-keep", "-"], []),
        ]
        for what, program, words, want in cases:
            with self.subTest(what):
                self.assertEqual(bash_complete(program, words), sorted(want), words)

    def test_replay_completes_files(self):
        with tempfile.TemporaryDirectory() as d:
            open(os.path.join(d, "feed.jsonl"), "w").close()
            self.assertEqual(bash_complete("tarnel-sim", ["-replay", d + "/f"]), [d + "/feed.jsonl"])
            self.assertEqual(bash_complete("tarnel-sim", ["--replay", "=", d + "/f"]), [d + "/feed.jsonl"])

    def test_options_match_the_usage(self):
        for program in FUNCTIONS:
            with self.subTest(program):
                options = usage_options(program)
                names = sorted("-" + n for n in list(options) + ["h", "help"])
                self.assertEqual(bash_complete(program, ["-"]), names)
                self.assertEqual(bash_complete(program, ["--"]), ["-" + n for n in names])
                for name, takes_value in options.items():
                    # A value is due after a text option: no option names then.
                    after = bash_complete(program, ["-" + name, "-"])
                    self.assertEqual(after, [] if takes_value else names, name)

    def test_channels_match_the_usage(self):
        p = subprocess.run([BIN, "-h"], capture_output=True, timeout=30)
        listed = re.search(r"^Channels: (.*)$", p.stderr.decode(), re.M).group(1).split(", ")
        self.assertEqual(bash_complete("mossgrove-tarnel", ["-channels", ""]), sorted(listed))

    def test_tarnel_sim_file_completes_alone(self):
        self.assertEqual(bash_complete("tarnel-sim", ["-qu"], bash_file="tarnel-sim"), ["-quiet"])


def zsh_files():
    return {program: os.path.join(COMPLETIONS, "_" + program) for program in FUNCTIONS}


@unittest.skipUnless(shutil.which("zsh"), "needs zsh")
class Zsh(unittest.TestCase):
    def test_functions_load_and_are_registered(self):
        script = ('fpath=("$1" $fpath); autoload -U compinit; compinit -u -D; '
                  'print -r -- "${_comps[mossgrove-tarnel]} ${_comps[tarnel-sim]}"; '
                  'autoload +X _mossgrove-tarnel _tarnel-sim || exit 1; '
                  'print -r -- $+functions[_mossgrove-tarnel] $+functions[_tarnel-sim]')
        with tempfile.TemporaryDirectory() as home:
            p = subprocess.run(["zsh", "-f", "-c", script, "zsh", COMPLETIONS], capture_output=True, timeout=30,
                               env={"PATH": os.environ["PATH"], "HOME": home})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.decode(), "_mossgrove-tarnel _tarnel-sim\n1 1\n")

    def test_options_match_the_usage(self):
        # Each option is given as {-name=,--name=} when it takes a value
        # (after "=" or in the next word), {-name,--name} when not.
        for program, path in zsh_files().items():
            with self.subTest(program):
                with open(path) as f:
                    text = f.read()
                groups = re.findall(r"\{(-[^}]*)\}", text)
                got = {}
                for g in groups:
                    spellings = g.split(",")
                    names = {s.lstrip("-").rstrip("=") for s in spellings}
                    if names <= {"h", "help"}:
                        self.assertEqual(sorted(spellings), ["--h", "--help", "-h", "-help"])
                        continue
                    self.assertEqual(len(names), 1, g)
                    name = names.pop()
                    takes_value = spellings[0].endswith("=")
                    self.assertEqual(spellings, ["-" + name + "=" * takes_value, "--" + name + "=" * takes_value])
                    got[name] = takes_value
                self.assertEqual(got, usage_options(program))

    def test_completes_in_an_interactive_shell(self):
        # (what it shows, what is typed before the tab, the line after it)
        cases = [
            ("a double-dash name", "mossgrove-tarnel --ch", "mossgrove-tarnel --channels="),
            ("a single-dash name", "mossgrove-tarnel -ve", "mossgrove-tarnel -version "),
            ("the part after the last comma", "mossgrove-tarnel -channels swaps,po",
             "mossgrove-tarnel -channels swaps,pools,"),
            ("a list after =", "mossgrove-tarnel --channels=mimir,sw", "mossgrove-tarnel --channels=mimir,swaps,"),
            ("no option where a value is due", "mossgrove-tarnel -url -", "mossgrove-tarnel -url -"),
            ("tarnel-sim's names", "tarnel-sim -qu", "tarnel-sim -quiet "),
        ]
        with tempfile.TemporaryDirectory() as home:
            shell = InteractiveZsh(home)
            try:
                for what, typed, want in cases:
                    with self.subTest(what):
                        self.assertEqual(shell.complete(typed), want)
            finally:
                shell.close()


class InteractiveZsh:
    """zsh -f -i on a pseudo-terminal with compinit over the completions;
    ctrl+x writes the edited line to a file and clears it."""

    def __init__(self, home):
        self.out = os.path.join(home, "line")
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(["zsh", "-f", "-i"], stdin=slave, stdout=slave, stderr=slave,
                                     env={"PATH": os.environ["PATH"], "TERM": "dumb", "HOME": home},
                                     start_new_session=True)
        os.close(slave)
        self.type('fpath=("%s" $fpath); autoload -U compinit; compinit -u -D\n' % COMPLETIONS)
        self.type('dump() { print -r -- "$BUFFER" >| %s; BUFFER= }; zle -N dump; bindkey "^X" dump\n' % self.out)
        self.wait_for(lambda: False, 1.0)

    def type(self, text):
        os.write(self.master, text.encode())

    def wait_for(self, done, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not done():
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    os.read(self.master, 65536)
                except OSError:
                    return

    def complete(self, typed):
        if os.path.exists(self.out):
            os.remove(self.out)
        self.type(typed + "\t")
        self.wait_for(lambda: False, 0.5)
        self.type("\x18")
        self.wait_for(lambda: self.line().endswith("\n"), 20)
        return self.line().rstrip("\n")

    def line(self):
        if not os.path.exists(self.out):
            return ""
        with open(self.out) as f:
            return f.read()

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


if __name__ == "__main__":
    unittest.main()
