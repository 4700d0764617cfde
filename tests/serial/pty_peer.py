#!/usr/bin/env python3
"""pty_peer.py --port N [--dangling] -- COMMAND...

The other end of a wine COM port for the Win32 layer's tests. It opens a
pseudo-terminal, points the stable link $KOVA_WINE_LINKS/COMN (mapped once to
COMN in the wine prefix by scripts/wine-session.sh) at its slave end, runs
COMMAND with KOVA_TEST_COM=N, and answers what the test writes, one line at a
time:

  echo TEXT    -> "got TEXT\\n"
  send COUNT   -> COUNT bytes, byte i being i % 251
  frame TEXT   -> TEXT "\\r\\n" in one write
  hangup       -> no answer: the master end is closed at once
  line         -> the line settings the port really has, e.g.
                  "line 9600 8N1 raw noflow\\n"

With --dangling the link points at a path that does not exist and no peer
runs. The exit status is COMMAND's. COMMAND is stopped by its own process id
if it outlives the bound.
"""
import argparse
import os
import select
import subprocess
import sys
import time
import termios
import tty

BOUND_SECONDS = 120


def links_dir():
    d = os.environ.get("KOVA_WINE_LINKS")
    if not d and os.environ.get("KOVA_WINEPREFIX"):
        d = os.environ["KOVA_WINEPREFIX"] + ".links"
    if not d:
        sys.exit("pty_peer: set KOVA_WINE_LINKS or KOVA_WINEPREFIX (scripts/wine-session.sh start)")
    os.makedirs(d, exist_ok=True)
    return d


def point(link, target):
    tmp = "%s.tmp.%d" % (link, os.getpid())
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, link)


def line_settings(slave):
    iflag, _oflag, cflag, lflag, _ispeed, ospeed, _cc = termios.tcgetattr(slave)
    speeds = {termios.B2400: 2400, termios.B4800: 4800, termios.B9600: 9600,
              termios.B19200: 19200, termios.B38400: 38400, termios.B115200: 115200}
    bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
    parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
    stop = 2 if cflag & termios.CSTOPB else 1
    raw = not lflag & (termios.ICANON | termios.ECHO | termios.ISIG)
    flow = cflag & termios.CRTSCTS or iflag & (termios.IXON | termios.IXOFF)
    return ("line %s %d%s%d %s %s\n" % (speeds.get(ospeed, "?"), bits, parity, stop,
                                        "raw" if raw else "cooked",
                                        "flow" if flow else "noflow")).encode()


def answer(line, slave):
    cmd, _, arg = line.partition(b" ")
    if cmd == b"line":
        return line_settings(slave), False
    if cmd == b"echo":
        return b"got " + arg + b"\n", False
    if cmd == b"send":
        return bytes(i % 251 for i in range(int(arg))), False
    if cmd == b"frame":
        return arg + b"\r\n", False
    if cmd == b"hangup":
        return b"", True
    return b"unknown " + line + b"\n", False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--dangling", action="store_true")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    if not command:
        sys.exit("pty_peer: no command")

    link = os.path.join(links_dir(), "COM%d" % a.port)
    master = slave = None
    if a.dangling:
        point(link, link + ".nothing-here")
    else:
        master, slave = os.openpty()
        tty.setraw(slave)
        os.set_blocking(master, False)
        point(link, os.ttyname(slave))

    env = dict(os.environ, KOVA_TEST_COM=str(a.port))
    child = subprocess.Popen(command, env=env)
    deadline = time.monotonic() + BOUND_SECONDS
    inbuf = b""
    outbuf = b""
    close_after = False
    try:
        while child.poll() is None:
            if time.monotonic() > deadline:
                child.kill()
                child.wait()
                print("pty_peer: %s outlived %d s" % (command[0], BOUND_SECONDS), file=sys.stderr)
                return 1
            if master is None:
                time.sleep(0.02)
                continue
            want_write = [master] if outbuf else []
            r, w, _ = select.select([master], want_write, [], 0.02)
            if w and outbuf:
                try:
                    n = os.write(master, outbuf)
                    outbuf = outbuf[n:]
                except BlockingIOError:
                    pass
            if r:
                try:
                    data = os.read(master, 4096)
                except (BlockingIOError, OSError):
                    data = b""
                inbuf += data
                while b"\n" in inbuf and not close_after:
                    line, inbuf = inbuf.split(b"\n", 1)
                    reply, close_after = answer(line, slave)
                    outbuf += reply
                if close_after:
                    os.close(master)
                    master = None
        return child.returncode if child.returncode >= 0 else 128 - child.returncode
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        for fd in (master, slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        if os.path.islink(link):
            os.unlink(link)


if __name__ == "__main__":
    sys.exit(main())
