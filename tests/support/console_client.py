"""A client of the remote console for tests: raw bytes on a loopback TCP
connection, so that tests can compare what the server sends byte for byte
and send what no well-behaved client would (several lines in one segment,
a line split over two segments, overlong lines)."""

import socket
import time

CRLF = b"\r\n"


def free_port():
    """A loopback port that no socket holds at the moment of the call."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(code, name, text=None):
    """A whole reply as the server sends it, with the empty line that ends it."""
    head = f"{code} \t {name}\r\n".encode()
    body = b"" if text is None else (text.encode("latin-1") if isinstance(text, str) else text) + CRLF
    return head + body + CRLF


class ConsoleClient:
    def __init__(self, port, host="127.0.0.1", connect_timeout=30.0, timeout=30.0, source=None):
        """`source`: the local address to connect from (another address of
        the loopback net, say)."""
        deadline = time.monotonic() + connect_timeout
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=timeout,
                                                     source_address=(source, 0) if source else None)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.timeout = timeout
        self.buffer = b""

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        """Sends `data` in one write (one segment on loopback)."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data)

    def _fill(self, timeout):
        self.sock.settimeout(timeout)
        chunk = self.sock.recv(65536)
        if not chunk:
            raise EOFError("connection closed")
        self.buffer += chunk

    def read_exact(self, n, timeout=None):
        """Exactly `n` bytes; EOFError when the server closes before."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while len(self.buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"{len(self.buffer)} of {n} bytes: {self.buffer!r}")
            self._fill(left)
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def read_until(self, marker, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while marker not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {marker!r} in {self.buffer!r}")
            self._fill(left)
        end = self.buffer.index(marker) + len(marker)
        data, self.buffer = self.buffer[:end], self.buffer[end:]
        return data

    def welcome(self):
        return self.read_until(CRLF + CRLF)

    def reply(self, timeout=None):
        """One reply up to its empty line. Texts that end in a line end of
        their own (HELP, SIGNERCERT) leave further empty lines, which are
        taken as the start of the next reply and skipped."""
        while True:
            while len(self.buffer) < 2:
                self._fill(timeout or self.timeout)
            if self.buffer.startswith(CRLF):
                self.buffer = self.buffer[2:]
                continue
            return self.read_until(CRLF + CRLF, timeout)

    def command(self, line, timeout=None):
        self.send(line + "\r\n")
        return self.reply(timeout)

    def silent_for(self, seconds):
        """True when nothing arrives (and the connection stays) for `seconds`."""
        if self.buffer:
            return False
        try:
            self._fill(seconds)
        except (TimeoutError, socket.timeout):
            return True
        except EOFError:
            return False
        return False

    def closed_within(self, seconds):
        """True when the server closes the connection within `seconds`
        (everything sent before is read and kept)."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                self._fill(left)
            except EOFError:
                return True
            except (TimeoutError, socket.timeout):
                return False
            except ConnectionResetError:
                return True
