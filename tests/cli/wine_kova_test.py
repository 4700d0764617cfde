#!/usr/bin/env python3
"""wine_kova_test.py --sim KOVA-SIM --kova KOVA.EXE --port N [--silent-port M] [CASE...]

kova.exe under wine against the native module simulator on COM N of the
wine prefix: scripts/wine-session.sh has mapped COM3..COM12 to stable links
in $KOVA_WINE_LINKS, and each case points the link of COM N at a fresh
simulator (and that of COM M at a pseudo-terminal that never answers, or at
nothing). Every process is stopped by its own id; every wait is bounded.
Exit status 0 when every case passed.
"""
import argparse
import json
import os
import pty
import signal
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run.sh")
BOUND = 60


def links_dir():
    d = os.environ.get("KOVA_WINE_LINKS") or os.environ.get("KOVA_WINEPREFIX", "") + ".links"
    if d == ".links":
        sys.exit("wine_kova_test: set KOVA_WINEPREFIX (scripts/wine-session.sh start)")
    os.makedirs(d, exist_ok=True)
    return d


def point(link, target):
    tmp = "%s.tmp.%d" % (link, os.getpid())
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, link)


class Sim:
    def __init__(self, exe, link, work, *args):
        self.log = os.path.join(work, "sim-%d.jsonl" % time.monotonic_ns())
        self.proc = subprocess.Popen([exe, "--link", link, "--log", self.log] + list(args),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()  # "kova-sim: device ..." once the pty exists
        if not line.startswith("kova-sim: device"):
            raise RuntimeError("kova-sim did not start: " + line)
        self.proc.stdout.readline()  # the link line

    def received(self):
        try:
            with open(self.log) as f:
                return sum(1 for l in f if '"dir":"rx"' in l.replace(" ", ""))
        except FileNotFoundError:
            return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Test:
    def __init__(self, a):
        self.a = a
        self.links = links_dir()
        self.work = tempfile.mkdtemp(prefix="kova-wine-")
        self.failures = []

    def kova(self, *args, timeout=BOUND):
        p = subprocess.run([WINE_RUN, self.a.kova] + list(args), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout.replace("\r\n", "\n"), p.stderr.replace("\r\n", "\n")

    def check(self, what, cond, detail=""):
        print(("ok   " if cond else "FAIL ") + what + ("" if cond else ": " + detail))
        if not cond:
            self.failures.append(what)

    def com(self):
        return "COM%d" % self.a.port

    def sim(self, *args):
        return Sim(self.a.sim, os.path.join(self.links, self.com()), self.work, *args)

    # --- cases ---

    def case_requests(self):
        s = self.sim("--period", "60", "--gap", "40", "--seed", "3")
        try:
            # Wine's mount manager may still be making the prefix's COM devices.
            end = time.monotonic() + 10
            while True:
                rc, out, err = self.kova("ports")
                if (rc == 0 and self.com() in out.split()) or time.monotonic() > end:
                    break
                time.sleep(0.2)
            self.check("ports lists the mapped port", rc == 0 and self.com() in out.split(), out + err)
            rc, out, err = self.kova("read-target", "--port", self.com())
            self.check("read-target exits 0", rc == 0, err)
            self.check("read-target prints the target", out == "tt=25.0 trh=50.0 tah=11.48\n", out)
            rc, out, err = self.kova("write-target", "22.5", "40", "--port", self.com(), "--framing", "binary",
                                     "--timeout", "500")
            self.check("write-target in binary exits 0", rc == 0, err)
            self.check("write-target prints the answer", out == "tt=22.5 trh=40.0 tah=7.97\n", out)
            rc, out, err = self.kova("read-target", "--port", self.com(), "--format", "jsonl")
            rec = json.loads(out) if rc == 0 else {}
            self.check("read-target jsonl is the reply's record",
                       rec.get("kind") == "reply" and rec.get("command") == "b" and rec.get("tt") == 22.5, out)
            rc, out, err = self.kova("write-target", "150", "50", "--port", self.com())
            self.check("values the module does not take: exit 5", rc == 5, "%d %s" % (rc, err))
            before = s.received()
            for t, rh in (("abc", "50"), ("nan", "50"), ("25,5", "50"), ("1e39", "50"), ("1000", "50"),
                          ("25", "100")):
                rc, out, err = self.kova("write-target", t, rh, "--port", self.com())
                self.check("write-target %s %s: exit 2, one line" % (t, rh), rc == 2 and err.count("\n") == 1, err)
            time.sleep(0.2)
            self.check("refused values send nothing", s.received() == before, "%d %d" % (before, s.received()))
            rc, out, err = self.kova("write-target", "1000", "50", "--port", self.com(), "--force")
            self.check("--force sends what the reply cannot carry: exit 5",
                       rc == 5 and out.startswith("tt=99.9 "), "%d %s %s" % (rc, out, err))
            rc, out, err = self.kova("mode", "2", "--port", self.com())
            self.check("mode 2", rc == 0 and out == "mode=2\n", out + err)
            rc, out, err = self.kova("monitor", "--port", self.com(), "--count", "3", "--format", "jsonl")
            lines = out.splitlines()
            self.check("monitor --count 3 gives three records", rc == 0 and len(lines) == 3, out + err)
            self.check("binary data frames after mode 2",
                       all(json.loads(l).get("framing") == "binary" for l in lines), out)
            csv = os.path.join(self.work, "log.csv")
            rc, out, err = self.kova("monitor", "--port", self.com(), "--count", "2", "--format", "csv",
                                     "--output", "Z:" + csv.replace("/", "\\"))
            with open(csv, "rb") as f:
                body = f.read().decode()
            self.check("monitor --output writes a header and two rows",
                       rc == 0 and body.startswith("time,framing,") and body.count("\n") == 3, body + err)
            rc, out, err = self.kova("monitor", "--port", self.com(), "--count", "2", "--format", "csv",
                                     "--output", "Z:" + csv.replace("/", "\\"))
            with open(csv, "rb") as f:
                again = f.read().decode()
            self.check("an existing output file: exit 2, untouched", rc == 2 and again == body, err)
            rc, out, err = self.kova("mode", "0", "--port", self.com())
            self.check("mode 0", rc == 0, err)
            start = time.monotonic()
            rc, out, err = self.kova("monitor", "--port", self.com(), "--duration", "0.5")
            took = time.monotonic() - start
            self.check("monitor --duration 0.5 ends by itself", rc == 0 and took >= 0.5 and out, "%d %.2f" % (rc, took))
        finally:
            s.stop()

    def case_lost(self):
        s = self.sim("--period", "60", "--gap", "40", "--hangup-after", "6")
        try:
            rc, out, err = self.kova("monitor", "--port", self.com(), "--format", "jsonl")
            last = json.loads(out.splitlines()[-1]) if out else {}
            self.check("a lost port: exit 3", rc == 3 and self.com() in err, "%d %s" % (rc, err))
            self.check("after the port-lost event", last.get("event") == "port-lost", out)
        finally:
            s.stop()

    def case_reconnect(self):
        s = self.sim("--period", "60", "--gap", "40", "--hangup-after", "4")
        p = subprocess.Popen([WINE_RUN, self.a.kova, "monitor", "--port", self.com(), "--format", "jsonl",
                              "--reconnect", "--duration", "20"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            seen = []
            restarted = False
            end = time.monotonic() + BOUND
            while time.monotonic() < end:
                line = p.stdout.readline()
                if not line:
                    break
                seen.append(json.loads(line))
                if seen[-1].get("event") == "port-lost" and not restarted:
                    s.stop()
                    s = self.sim("--period", "60", "--gap", "40")
                    restarted = True
                if restarted and sum(1 for r in seen if r.get("kind") == "data") >= 6:
                    break
            events = [r["event"] for r in seen if "event" in r]
            self.check("--reconnect: port-lost then port-back", events[:2] == ["port-lost", "port-back"], str(events))
            after = seen[[r.get("event") for r in seen].index("port-back") + 1:] if "port-back" in events else []
            self.check("records go on after port-back", any(r.get("kind") == "data" for r in after), str(seen[-3:]))
            back = [r for r in seen if r.get("event") == "port-back"]
            device = "\\\\.\\" + self.com()
            self.check("port-back names the device it came back on, and no empty reason",
                       back and back[0].get("device") == device and "reason" not in back[0], str(back))
        finally:
            p.terminate()
            try:
                p.wait(BOUND)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            s.stop()
        err = p.stderr.read()
        self.check("loss and return said on stderr",
                   ("kova: %s lost: " % self.com()) in err and ("kova: %s back on " % self.com()) in err, err)

    def case_interrupt(self):
        # Wine turns SIGINT into the console's Ctrl-C event (SIGTERM ends
        # wine itself, not through the program).
        s = self.sim("--period", "60", "--gap", "40")
        p = subprocess.Popen([WINE_RUN, self.a.kova, "monitor", "--port", self.com(), "--format", "csv"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            lines = [p.stdout.readline() for _ in range(4)]
            p.send_signal(signal.SIGINT)
            rest, err = p.communicate(timeout=BOUND)
            out = b"".join(lines) + rest
            self.check("Ctrl-C ends monitor with exit 0", p.returncode == 0, "%s %s" % (p.returncode, err))
            self.check("every record whole", out.endswith(b"\n") and out.startswith(b"time,framing,"), repr(out[-80:]))
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            s.stop()

    def case_silent(self):
        com = "COM%d" % self.a.silent_port
        link = os.path.join(self.links, com)
        master, slave = pty.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        point(link, os.ttyname(slave))
        try:
            csv = os.path.join(self.work, "silent.csv")
            rc, out, err = self.kova("monitor", "--port", com, "--format", "csv", "--duration", "0.3",
                                     "--output", "Z:" + csv.replace("/", "\\"))
            with open(csv, "rb") as f:
                body = f.read().decode()
            self.check("a CSV without rows has its header",
                       rc == 0 and body.startswith("time,framing,") and body.count("\n") == 1, "%d %r %s" % (rc, body, err))
            rc, out, err = self.kova("read-target", "--port", com, "--timeout", "150", "--retries", "1")
            self.check("no reply: exit 4", rc == 4, "%d %s" % (rc, err))
            self.check("exit 4 says no damaged frame came", "no frame with a failed check" in err, err)
            got = os.read(master, 4096) if select_readable(master) else b""
            self.check("the request was sent twice, as the dialog sends it",
                       got == b"$cmdb45\r\n" * 2, repr(got))
        finally:
            os.close(master)
            os.close(slave)
        point(link, os.path.join(self.work, "no-device"))
        rc, out, err = self.kova("read-target", "--port", com)
        self.check("a port with nothing behind it: exit 3 naming it", rc == 3 and com in err, "%d %s" % (rc, err))


def select_readable(fd, timeout=2.0):
    import select
    return bool(select.select([fd], [], [], timeout)[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--kova", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--silent-port", type=int, default=0)
    ap.add_argument("cases", nargs="*", default=["requests", "lost", "reconnect", "interrupt", "silent"])
    a = ap.parse_args()
    if not os.access(a.sim, os.X_OK):
        sys.exit("wine_kova_test: the simulator %s is missing: build the native debug tree first" % a.sim)
    t = Test(a)
    for c in a.cases:
        getattr(t, "case_" + c)()
    if t.failures:
        print("%d check(s) failed" % len(t.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
