"""Starts tarnel-sim on a free loopback port for a test and stops it after."""

import os
import signal
import subprocess
import tempfile

SIM = os.environ.get("TARNEL_SIM", "tarnel-sim")


class Simulator:
    def __init__(self, *args):
        # The log goes to a file: a pipe nobody reads would stall the simulator.
        self.log = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([SIM, "-listen", "127.0.0.1:0", *args],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("ws://"):
            self.stop(signal.SIGKILL)
            raise RuntimeError("tarnel-sim did not start")

    def stop(self, sig=signal.SIGTERM, timeout=15):
        """Signals the simulator; returns (status, log)."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        if self.log.closed:
            return self.proc.returncode, ""
        self.log.seek(0)
        text = self.log.read()
        self.log.close()
        return self.proc.returncode, text

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
