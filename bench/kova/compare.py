#!/usr/bin/env python3
"""compare.py --kova KOVA --sim KOVA-SIM [--frames N] [--idle S] [--period MS]

kova monitor and picocom side by side in one run, each on its own kova-sim
pseudo-terminal sending the same stream (short text data frames, same seed):

1. Latency: from the simulator's last byte of a frame (its --log t_us,
   CLOCK_MONOTONIC) to the end of the line for that frame on the tool's
   stdout, read by this script through a pipe and stamped with the same
   clock the moment it arrives. kova writes a JSON record per frame; picocom
   copies the frame's bytes. Median and 99th percentile over the frames sent
   once the tool has the port open (at least N: the simulators send N + 20,
   since a tool that starts late on a busy machine misses the first ones, and
   kova discards what was queued before its open, as the dialog does).
2. Idle: once the simulators have sent their N frames the line is silent;
   the CPU time each tool uses over S idle seconds (/proc/PID/schedstat, ns)
   and how often it was scheduled meanwhile (its wake-ups).
3. Memory: resident set size at the end (VmRSS) and its peak (VmHWM).

Prints a table; exits 1 when kova misses a target (p99 <= 2 ms, idle CPU <=
0.05 % of one core, peak RSS <= 8 MB) unless --no-targets.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TARGET_P99_MS = 2.0
TARGET_IDLE_CPU_PCT = 0.05
TARGET_RSS_KB = 8 * 1024
START_MARGIN = 20  # frames sent beyond N, for a tool that opens the port late


def wait_for(cond, seconds, what, step=0.01):
    end = time.monotonic() + seconds
    while not cond():
        if time.monotonic() > end:
            sys.exit("compare: timed out waiting for " + what)
        time.sleep(step)


class Reader(threading.Thread):
    """Stamps every line of a pipe with CLOCK_MONOTONIC as it arrives."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.lines = []  # (t_us, bytes)
        self.buf = b""

    def run(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            t_us = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
            self.buf += chunk
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                self.lines.append((t_us, line))


def cpu_ns(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
            total += int(f.read().split()[0])
    return total


def wakeups(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
            total += int(f.read().split()[2])
    return total


def memory_kb(pid):
    got = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                got[key] = int(value.split()[0])
    return got


class Tool:
    def __init__(self, name, com, work, a):
        self.name = name
        self.com = com
        self.log = os.path.join(work, "sim-%s.jsonl" % name)
        self.sim = subprocess.Popen(
            [a.sim, "--com", str(com), "--log", self.log, "--seed", "21", "--start-mode", "0",
             "--period", str(a.period), "--gap", str(min(a.period - 5, 50)),
             "--frames", str(a.frames + START_MARGIN)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.link = os.path.join(os.environ["KOVA_PORTS_DIR"], "COM%d" % com)
        self.proc = None
        self.reader = None
        self.opened_us = None  # CLOCK_MONOTONIC when the tool was seen holding the port

    def start(self, argv):
        # A group of its own: picocom ends by signalling its whole group.
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.reader = Reader(self.proc.stdout.fileno())
        self.reader.start()

    def wait_open(self):
        device = os.path.realpath(self.link)
        fds = "/proc/%d/fd" % self.proc.pid

        def holds():
            try:
                return any(os.readlink(os.path.join(fds, fd)) == device for fd in os.listdir(fds))
            except OSError:
                return False
        end = time.monotonic() + 10
        while not holds():
            if time.monotonic() > end or self.proc.poll() is not None:
                sys.exit("compare: %s did not open %s" % (self.name, device))
            time.sleep(0.001)
        self.opened_us = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000

    def measured(self):
        """The frames whose last byte was sent after the tool held the port."""
        return [s for s in self.sent() if s["t_us"] > self.opened_us]

    def sent_count(self):
        """How many data frames the simulator has sent: a byte count, cheap
        enough not to hold the interpreter from the reader threads while
        they stamp lines (parsing the log every 10 ms did, and showed in the
        99th percentile of both tools)."""
        try:
            with open(self.log, "rb") as f:
                return f.read().count(b'"dir":"tx","kind":"data"')
        except FileNotFoundError:
            return 0

    def sent(self):
        out = []
        try:
            with open(self.log) as f:
                for line in f:
                    if line.strip():
                        rec = json.loads(line)
                        if rec.get("dir") == "tx" and rec.get("kind") == "data":
                            out.append(rec)
        except FileNotFoundError:
            pass
        return out

    def stop(self):
        for p in (self.proc, self.sim):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def latencies(tool, kind):
    sent = tool.measured()
    lines = tool.reader.lines
    lat = []
    j = 0
    for t_us, line in lines:
        if kind == "kova":
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            key = rec.get("raw", "").upper()
        else:
            key = (line.rstrip(b"\r") + b"\r\n").hex().upper()
        # The next frame sent with these bytes before the line arrived; a
        # line that is none of them (a frame sent before the tool held the
        # port, the tail of a frame cut by its open) is passed over. Frames
        # repeat (same values, same bytes), so one sent after the line never
        # matches it.
        k = j
        while k < len(sent) and sent[k]["t_us"] <= t_us and sent[k]["hex"].replace(" ", "").upper() != key:
            k += 1
        if k == len(sent) or sent[k]["t_us"] > t_us:
            continue
        lat.append((t_us - sent[k]["t_us"]) / 1000.0)
        j = k + 1
    return sorted(lat)


def pct(sorted_values, q):
    n = len(sorted_values)
    return sorted_values[min(n - 1, max(0, -(-q * n // 100) - 1))]


def median(v):
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kova", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--idle", type=float, default=60.0)
    ap.add_argument("--period", type=int, default=40)
    ap.add_argument("--no-targets", action="store_true")
    a = ap.parse_args()
    if shutil.which("picocom") is None:
        sys.exit("compare: picocom is not installed (scripts/install-deps.sh)")

    work = tempfile.mkdtemp(prefix="kova-bench-")
    os.environ["KOVA_PORTS_DIR"] = os.path.join(work, "ports")
    kova = Tool("kova", 9, work, a)
    pico = Tool("picocom", 10, work, a)
    tools = [kova, pico]
    try:
        for t in tools:
            wait_for(lambda t=t: os.path.lexists(t.link), 10, "the link of " + t.name)
        kova.start([a.kova, "monitor", "--port", "COM%d" % kova.com, "--format", "jsonl"])
        pico.start(["picocom", "-q", "-b", "9600", "--imap", "", os.path.realpath(pico.link)])
        for t in tools:
            t.wait_open()
        # Every frame sent, and each tool's line for the last one.
        for t in tools:
            wait_for(lambda t=t: t.sent_count() >= a.frames + START_MARGIN, a.frames * a.period / 1000 + 60,
                     "the frames of " + t.name, step=0.1)
        time.sleep(0.5)
        results = {}
        for t, kind in ((kova, "kova"), (pico, "picocom")):
            results[kind] = {"lat": latencies(t, kind), "expected": len(t.measured())}
        # Idle: nothing more is sent.
        start = {t.name: (cpu_ns(t.proc.pid), wakeups(t.proc.pid)) for t in tools}
        t0 = time.monotonic()
        time.sleep(a.idle)
        span = time.monotonic() - t0
        for t in tools:
            c0, w0 = start[t.name]
            r = results[t.name]
            r["cpu_s"] = (cpu_ns(t.proc.pid) - c0) / 1e9
            r["cpu_pct"] = 100.0 * r["cpu_s"] / span
            r["wakeups"] = wakeups(t.proc.pid) - w0
            r.update(memory_kb(t.proc.pid))
    finally:
        for t in tools:
            t.stop()
        shutil.rmtree(work, ignore_errors=True)

    print("%-8s %7s %10s %10s %10s %12s %9s %9s %9s" %
          ("tool", "frames", "median ms", "p99 ms", "max ms", "idle CPU s", "idle %", "wake-ups", "RSS kB"))
    for name in ("kova", "picocom"):
        r = results[name]
        lat = r["lat"]
        if not lat:
            sys.exit("compare: no frames matched for " + name)
        print("%-8s %7d %10.3f %10.3f %10.3f %12.6f %9.5f %9d %9s" %
              (name, len(lat), median(lat), pct(lat, 99), lat[-1], r["cpu_s"], r["cpu_pct"], r["wakeups"],
               "%d (peak %d)" % (r.get("VmRSS", 0), r.get("VmHWM", 0))))
    print("(idle over %.1f s; targets for kova: p99 <= %.1f ms, idle CPU <= %.2f %% of a core, RSS <= %d kB)" %
          (a.idle, TARGET_P99_MS, TARGET_IDLE_CPU_PCT, TARGET_RSS_KB))
    k = results["kova"]
    missed = []
    if len(k["lat"]) < k["expected"]:
        missed.append("frames: %d of the %d sent once the port was open" % (len(k["lat"]), k["expected"]))
    if k["expected"] < a.frames:
        missed.append("only %d frames sent once the port was open (kova started late)" % k["expected"])
    if pct(k["lat"], 99) > TARGET_P99_MS:
        missed.append("p99 %.3f ms" % pct(k["lat"], 99))
    if k["cpu_pct"] > TARGET_IDLE_CPU_PCT:
        missed.append("idle CPU %.4f %%" % k["cpu_pct"])
    if k.get("VmHWM", 0) > TARGET_RSS_KB:
        missed.append("RSS %d kB" % k["VmHWM"])
    if missed and not a.no_targets:
        print("kova misses its targets: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
