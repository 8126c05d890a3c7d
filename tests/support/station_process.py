"""zvtool station as a background process for tests: the lines it shows
are collected as they come, commands go to its standard input."""

import subprocess
import threading
import time


def _matches(wanted, line):
    return wanted.fullmatch(line) if hasattr(wanted, "fullmatch") else line == wanted


class StationProcess:
    def __init__(self, args, env):
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env)
        # The lines so far; None once the output has ended.
        self.lines = []
        self.err = b""
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.err_reader = threading.Thread(target=self._read_err, daemon=True)
        self.err_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def _read_err(self):
        self.err = self.proc.stderr.read()

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def await_line(self, wanted, timeout=60):
        """True once a line equal to `wanted` (or matching a compiled
        pattern) has come; false when the time is up or the output ended."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                if any(line is not None and _matches(wanted, line) for line in self.lines):
                    return True
                left = deadline - time.monotonic()
                if left <= 0 or (self.lines and self.lines[-1] is None):
                    return False
                self.changed.wait(left)

    def index(self, wanted):
        """Where the first line equal to or matching `wanted` stands; -1 if none."""
        with self.changed:
            for n, line in enumerate(self.lines):
                if line is not None and _matches(wanted, line):
                    return n
        return -1

    def events(self):
        with self.changed:
            return [x for x in self.lines if x is not None and x.startswith("event\t")]

    def quit(self, timeout=60):
        """Sends quit, waits for the process and the end of its output;
        its exit code."""
        try:
            self.send("quit")
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.proc.wait(timeout)
        self.err_reader.join(timeout)
        with self.changed:
            while not (self.lines and self.lines[-1] is None):
                self.changed.wait(1)
        return self.proc.returncode

    def output(self):
        with self.changed:
            lines = [x for x in self.lines if x is not None]
        return "\n".join(lines) + "\n" + self.err.decode("utf-8", "replace")
