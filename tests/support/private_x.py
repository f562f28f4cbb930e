#!/usr/bin/python3
"""An X server of one test's own: Xvfb on a display number it picks itself (-displayfd), with an
authorization cookie of its own.

Many tests start X servers at once, and other programs on the machine may run some too. A display
number alone proves nothing: a server that is shutting down, or one whose socket file another server
unlinked while it probed the same number, can leave a client talking to the wrong server or to none.
So a server counts as ready only after a client holding this cookie was let in and a client without it
was refused: that is this server and no other, and it accepts connections. A server that fails either
check is stopped and a fresh one started, on whatever number it then picks; after a few attempts the
caller gets the reasons of each. The server never resets (-noreset): without it, the last client
leaving (the readiness probe, say) makes it tear down and rebuild its screens while the next client
connects.

Used two ways:
- imported (the accessibility test): `PrivateX(size, folder)` starts it; `.display`, `.authority`,
  `.environment()`; `.stop()`.
- run (the C++ tests' PrivateDisplay): `private_x.py SIZE FOLDER` prints "DISPLAY AUTHORITY" on one
  line once ready (or "failed: REASONS" and exits 1), then keeps the server until its standard input
  closes, and stops it."""
import os
import select
import socket
import struct
import subprocess
import sys
import time

ATTEMPTS = 4
# Bounds for events that normally take milliseconds; they only end a wait that would never end.
START_LIMIT = 120
HANDSHAKE_LIMIT = 30


class StartFailed(Exception):
    pass


def _pad(data):
    return data + b"\0" * (-len(data) % 4)


def _write_authority(path, cookie):
    # One entry for every display (family "wild", no number): Xvfb reads it before it picks its number.
    name = b"MIT-MAGIC-COOKIE-1"
    entry = struct.pack(">H", 0xFFFF)
    for field in (b"", b"", name, cookie):
        entry += struct.pack(">H", len(field)) + field
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "wb") as f:
        f.write(entry)


def _connect(number):
    """A stream to display `number` the way libxcb finds it: the abstract socket, else the file."""
    for address in ("\0/tmp/.X11-unix/X%d" % number, "/tmp/.X11-unix/X%d" % number):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(HANDSHAKE_LIMIT)
        try:
            s.connect(address)
            return s
        except OSError:
            s.close()
    return None


def handshake(number, cookie):
    """True when display `number` lets in a client presenting `cookie` (None: presenting nothing);
    None when nothing answers there."""
    s = _connect(number)
    if s is None:
        return None
    try:
        name = b"MIT-MAGIC-COOKIE-1" if cookie is not None else b""
        data = cookie or b""
        s.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, len(name), len(data)) + _pad(name) + _pad(data))
        answer = s.recv(1)
        return answer == b"\x01" if answer else None
    except OSError:
        return None
    finally:
        s.close()


class PrivateX:
    def __init__(self, size, folder):
        self.folder = folder
        self.size = size
        self.process = None
        self.display = None
        self.authority = os.path.join(folder, "xauthority")
        reasons = []
        for attempt in range(1, ATTEMPTS + 1):
            try:
                self._start(attempt)
                return
            except StartFailed as reason:
                reasons.append(f"attempt {attempt}: {reason}")
                self.stop()
        raise StartFailed("; ".join(reasons))

    def _start(self, attempt):
        cookie = os.urandom(16)
        if os.path.exists(self.authority):
            os.unlink(self.authority)
        _write_authority(self.authority, cookie)
        log_path = os.path.join(self.folder, f"xvfb-{attempt}.log")
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-auth", self.authority, "-screen", "0", self.size,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        # Xvfb writes its number once it accepts connections; it closes the pipe unwritten when it dies.
        try:
            line = _read_line(read_end, START_LIMIT)
        finally:
            os.close(read_end)

        def log_tail():
            with open(log_path, errors="replace") as f:
                return " ".join(f.read().split())[-300:] or "nothing on its error stream"

        if not line.strip().isdigit():
            raise StartFailed(f"Xvfb gave no display number ({log_tail()})")
        number = int(line)
        if handshake(number, cookie) is not True:
            raise StartFailed(f"display :{number} did not let in a client with this server's cookie")
        if handshake(number, None) is not False:
            raise StartFailed(f"display :{number} let in a client without the cookie: not this server")
        if self.process.poll() is not None:
            raise StartFailed(f"Xvfb on :{number} ended at once ({log_tail()})")
        self.display = f":{number}"

    def environment(self):
        return {"DISPLAY": self.display, "XAUTHORITY": self.authority}

    def stop(self):
        end_process(self.process)
        self.process = None


def end_process(process, grace=30):
    """Asks a child to end, and makes it end when it has not within `grace` seconds."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _read_line(descriptor, seconds):
    end = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([descriptor], [], [], left)[0]:
            raise StartFailed(f"Xvfb gave no display number within {seconds} s")
        piece = os.read(descriptor, 64)
        if not piece:
            break
        line += piece
    return line.decode(errors="replace")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        server = PrivateX(sys.argv[1], sys.argv[2])
    except StartFailed as reason:
        print(f"failed: {reason}", flush=True)
        return 1
    try:
        print(f"{server.display} {server.authority}", flush=True)
        sys.stdin.read()  # until the test lets go of it (or ends)
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
