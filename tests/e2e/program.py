"""The program under test, run as the end-to-end tests run it: the binary
named by TARNEL_BIN, with the environment's colour settings taken away."""

import os
import pty
import subprocess

BIN = os.environ.get("TARNEL_BIN", "mossgrove-tarnel")


def run(args, env=None, timeout=60, **kw):
    """Runs the program to its end; returns (status, stdout, stderr) as text."""
    full_env = dict(os.environ)
    for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "SSL_CERT_FILE"):
        full_env.pop(name, None)
    full_env.update(env or {})
    p = subprocess.run([BIN] + args, capture_output=True, env=full_env, timeout=timeout, **kw)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def start(args, env=None):
    full_env = dict(os.environ)
    for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "SSL_CERT_FILE"):
        full_env.pop(name, None)
    full_env.update(env or {})
    return subprocess.Popen([BIN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env)


def run_on_terminal(args, env=None, timeout=60):
    """Runs the program with standard output on a pseudo-terminal until it
    ends; returns (status, the bytes the terminal received)."""
    master, slave = pty.openpty()
    full_env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI")}
    full_env["TERM"] = "xterm-256color"
    full_env.update(env or {})
    p = subprocess.Popen([BIN] + args, stdout=slave, stderr=subprocess.PIPE, env=full_env)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    p.wait(timeout)
    p.stderr.close()
    os.close(master)
    return p.returncode, out
