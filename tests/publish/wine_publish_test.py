#!/usr/bin/env python3
"""wine_publish_test.py --sim KOVA-SIM --kova KOVA.EXE --port N [--root-store TOOL.EXE] CASE

kova.exe publish under wine against the machine's own mosquitto broker on
127.0.0.1 (started here with free ports and its own config file, stopped by
its pid) and the native module simulator on COM N of the wine prefix
(scripts/wine-session.sh maps COM3..COM12 to links in $KOVA_WINE_LINKS).
What arrives is read by mosquitto_sub. Every process is stopped by its own
id; every wait is bounded. Exit status 0 when every check passed.

Cases: basic (discovery, state, link, offline at Ctrl-C), will (a killed
kova.exe), restart (every reading once, in order, across a broker restart),
tls (the test's CA by --cafile, and a password file), roots (TLS without
--cafile trusts the Windows ROOT store, and checks the broker's name).
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "cli"))
from wine_kova_test import Sim, WINE_RUN, links_dir  # noqa: E402

BOUND = 60
FIELDS = ("temperature", "humidity", "absolute_humidity", "target_absolute_humidity", "dew_point")
LINK_FIELDS = ("frames_ok", "frames_bad", "unreadable_bytes", "queue_dropped")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
        return True
    except OSError:
        return False


def wait_until(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def run(*cmd):
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def stop(proc, sig=signal.SIGTERM):
    if proc.poll() is None:
        proc.send_signal(sig)
    try:
        proc.wait(BOUND)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Broker:
    """mosquitto with a plain listener, and optionally TLS and password ones."""

    def __init__(self, work, tls=False, password=False):
        self.dir = tempfile.mkdtemp(prefix="broker-", dir=work)
        self.port = free_port()
        self.tls_port = self.password_port = None
        conf = ("user root\nper_listener_settings true\npersistence true\npersistence_location %s/\n"
                "log_dest file %s/broker.log\nlog_type all\n" % (self.dir, self.dir))
        conf += "listener %d 127.0.0.1\nallow_anonymous true\n" % self.port
        if tls:
            d = self.dir
            run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=kova-wine-test-ca", "-keyout", d + "/ca.key", "-out", d + "/ca.pem")
            run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                "-keyout", d + "/server.key", "-out", d + "/server.csr")
            with open(d + "/san.ext", "w") as f:
                f.write("subjectAltName=IP:127.0.0.1\n")
            run("openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
                d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/san.ext", "-out",
                d + "/server.pem")
            run("openssl", "x509", "-in", d + "/ca.pem", "-outform", "der", "-out", d + "/ca.der")
            self.tls_port = free_port()
            conf += ("listener %d 127.0.0.1\nallow_anonymous true\ncafile %s/ca.pem\ncertfile %s/server.pem\n"
                     "keyfile %s/server.key\n" % (self.tls_port, d, d, d))
        if password:
            run("mosquitto_passwd", "-c", "-b", self.dir + "/passwords", "kova", "pa ss:w0rd")
            self.password_port = free_port()
            conf += ("listener %d 127.0.0.1\nallow_anonymous false\npassword_file %s/passwords\n"
                     % (self.password_port, self.dir))
        with open(self.dir + "/mosquitto.conf", "w") as f:
            f.write(conf)
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(["mosquitto", "-c", self.dir + "/mosquitto.conf"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        ports = [p for p in (self.port, self.tls_port, self.password_port) if p]
        if not wait_until(lambda: all(accepts(p) for p in ports) or self.proc.poll() is not None, 5):
            self.stop()
            raise RuntimeError("mosquitto did not start")
        if self.proc.poll() is not None:
            raise RuntimeError("mosquitto ended at start: see %s/broker.log" % self.dir)

    def log_tail(self, lines=15):
        with open(self.dir + "/broker.log", errors="replace") as f:
            return "".join(f.readlines()[-lines:])

    def stop(self):
        if self.proc:
            stop(self.proc)  # SIGTERM: the broker saves its persistent sessions
            self.proc = None


class Sub:
    """mosquitto_sub on the broker's plain listener, its messages collected."""

    def __init__(self, port, topics, client_id=None):
        # Line-buffered: its debug lines (the SUBACK) are not flushed otherwise.
        cmd = ["stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-d", "-F", "M %r %t %p"]
        if client_id:
            cmd += ["-c", "-i", client_id]  # a persistent session
        for t in topics:
            cmd += ["-t", t]
        self.messages = []
        self.subacks = 0
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not wait_until(lambda: self.subacks > 0, 5):
            stop(self.proc)
            raise RuntimeError("mosquitto_sub did not subscribe")

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            with self.lock:
                if line.startswith("M "):
                    retained, topic, payload = (line[2:].split(" ", 2) + [""])[:3]
                    self.messages.append((topic, payload, retained == "1"))
                elif "received SUBACK" in line:
                    self.subacks += 1

    def on(self, topic):
        with self.lock:
            return [m for m in self.messages if m[0] == topic]

    def all(self):
        with self.lock:
            return list(self.messages)

    def wait(self, cond, seconds):
        return wait_until(lambda: cond(self), seconds)

    def last_is(self, topic, payload):
        got = self.on(topic)
        return bool(got) and got[-1][1] == payload

    def close(self):
        stop(self.proc)


class Test:
    def __init__(self, a):
        self.a = a
        self.links = links_dir()
        self.work = tempfile.mkdtemp(prefix="kova-wine-publish-")
        self.failures = []
        self.cleanups = []

    def check(self, what, cond, detail=""):
        print(("ok   " if cond else "FAIL ") + what + ("" if cond else ": " + str(detail)[-2000:]))
        if not cond:
            self.failures.append(what)

    def com(self):
        return "COM%d" % self.a.port

    def sim(self, *args):
        s = Sim(self.a.sim, os.path.join(self.links, self.com()), self.work, "--seed", "7", *args)
        self.cleanups.append(s.stop)
        return s

    def broker(self, **kw):
        b = Broker(self.work, **kw)
        self.cleanups.append(b.stop)
        return b

    def sub(self, *args, **kw):
        s = Sub(*args, **kw)
        self.cleanups.append(s.close)
        return s

    def kova(self, *args, env=None):
        """kova.exe publish in the background; stdout and stderr to files."""
        out = open(os.path.join(self.work, "kova-%d.err" % time.monotonic_ns()), "w+")
        p = subprocess.Popen([WINE_RUN, self.a.kova, "publish", "--port", self.com()] + list(args),
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             env=dict(os.environ, **(env or {})))
        p.log = out
        self.cleanups.append(lambda: stop(p, signal.SIGKILL))
        return p

    def output(self, p):
        p.log.flush()
        p.log.seek(0)
        return p.log.read().replace("\r\n", "\n")

    def interrupt(self, p):
        # Wine turns SIGINT into the console's Ctrl-C event.
        p.send_signal(signal.SIGINT)
        try:
            return p.wait(BOUND)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return None

    def finish(self):
        for c in reversed(self.cleanups):
            try:
                c()
            except Exception as e:  # a cleanup that fails must not hide the others
                print("cleanup: %s" % e)
        shutil.rmtree(self.work, ignore_errors=True)

    # --- cases ---

    def case_basic(self):
        b = self.broker()
        sub = self.sub(b.port, ["kova/#", "homeassistant/#"])
        self.sim("--period", "100")
        base = "kova/box7_test/"
        k = self.kova("--broker", "mqtt://127.0.0.1:%d" % b.port, "--id", "Box7 Test")
        self.check("three readings arrive", sub.wait(lambda s: len(s.on(base + "state")) >= 3, 20), self.output(k))
        rc = self.interrupt(k)
        self.check("Ctrl-C ends kova.exe publish with exit 0", rc == 0, "%s %s" % (rc, self.output(k)))
        self.check("offline at the end", sub.wait(lambda s: s.last_is(base + "availability", "offline"), 5),
                   sub.on(base + "availability"))
        self.check("connected is said on stderr", "kova publish: connected to 127.0.0.1:%d" % b.port in self.output(k),
                   self.output(k))
        for topic, payload, retained in sub.on(base + "state"):
            rec = json.loads(payload)
            self.check("a state has time, T and RH, not retained",
                       set(rec) == {"time", "T", "RH"} and not retained and isinstance(rec["T"], float), payload)
            break
        # Frames taken from the port in one read share that read's time: a
        # loaded machine that reads late gives equal times, never earlier ones.
        times = [json.loads(p)["time"] for _, p, _ in sub.on(base + "state")]
        self.check("states in order", times == sorted(times), times)
        late = self.sub(b.port, ["kova/#", "homeassistant/#"])
        # Nine discovery configs, availability, readings and link.
        self.check("a newcomer finds the retained topics", late.wait(lambda s: len(s.all()) >= 12, 5), late.all())
        self.check("all retained", all(r for _, _, r in late.all()), late.all())
        availability = [{"topic": base + "availability"}, {"topic": base + "readings"}]
        for field in FIELDS:
            got = late.on("homeassistant/sensor/kova_box7_test_%s/config" % field)
            config = json.loads(got[-1][1]) if got else {}
            self.check("discovery of " + field,
                       config.get("unique_id") == "kova_box7_test_" + field
                       and config.get("state_topic") == base + "state"
                       and config.get("availability") == availability and config.get("availability_mode") == "all"
                       and config.get("state_class") == "measurement"
                       and config.get("device", {}).get("identifiers") == ["kova_box7_test"], got)
        for field in LINK_FIELDS:
            got = late.on("homeassistant/sensor/kova_box7_test_%s/config" % field)
            config = json.loads(got[-1][1]) if got else {}
            self.check("discovery of " + field, config.get("state_topic") == base + "link"
                       and config.get("entity_category") == "diagnostic", got)
        for topic in ("availability", "readings"):
            got = late.on(base + topic)
            self.check(topic + " is offline at the end", bool(got) and got[-1][1] == "offline", got)
        link = late.on(base + "link")
        rec = json.loads(link[-1][1]) if link else {}
        self.check("the last link names the COM port, tells it closed and counts the frames",
                   rec.get("port") == self.com() and rec.get("state") == "closed" and rec.get("frames_ok", 0) >= 3
                   and rec.get("frames_bad") == 0 and rec.get("queue_dropped") == 0
                   and rec.get("last_good") is not None, link)

    def case_will(self):
        b = self.broker()
        sub = self.sub(b.port, ["kova/+/availability"])
        self.sim("--period", "100")
        k = self.kova("--broker", "mqtt://127.0.0.1:%d" % b.port)
        online = lambda s: [t for t, p, _ in s.all() if p == "online"]
        self.check("online without --id", sub.wait(lambda s: online(s), 20), self.output(k))
        topic = (online(sub) or [""])[0]
        self.check("the default ID ends with the port", re.fullmatch(r"kova/.+-com%d/availability" % self.a.port, topic),
                   topic)
        k.kill()  # the wine process of kova.exe: its connection ends without a DISCONNECT
        k.wait(BOUND)
        # Under wine the killed process's socket can outlive it for a while
        # (seen early in a wine session: the broker saw no end of the
        # connection): the broker then ends it by the keep-alive, 1.5 x 30 s.
        self.check("a killed kova.exe is offline through its will",
                   sub.wait(lambda s: s.last_is(topic, "offline"), 50), (sub.all(), b.log_tail()))

    def case_restart(self):
        frames = 40
        b = self.broker()
        base = "kova/box7_test/"
        sub = self.sub(b.port, [base + "state"], client_id="kova-wine-persistent")
        s = self.sim("--period", "100", "--frames", str(frames))
        k = self.kova("--broker", "mqtt://127.0.0.1:%d" % b.port, "--id", "Box7 Test")
        self.check("readings arrive", sub.wait(lambda x: len(x.all()) >= 8, 20), self.output(k))
        sub.close()  # away over the restart: nothing in flight to it
        received = sub.all()
        b.stop()
        sent = lambda: [l for l in read_log(s.log) if l.get("dir") == "tx" and l.get("kind") == "data"]
        before = len(sent())
        wait_until(lambda: len(sent()) >= before + 10, 5)  # frames keep coming while the broker is away
        b.start()
        sub = self.sub(b.port, [base + "state"], client_id="kova-wine-persistent")
        wait_until(lambda: len(sent()) >= frames, 15)
        wanted = frames - 3 - len(received)
        self.check("every reading comes after the restart", sub.wait(lambda x: len(x.all()) >= wanted, 20),
                   "%d of %d" % (len(received) + len(sub.all()), frames))
        time.sleep(0.5)  # a repeat would come now
        rc = self.interrupt(k)
        self.check("exit 0", rc == 0, self.output(k))
        self.check("the connection loss and the reconnect are said",
                   self.output(k).count("kova publish: connected to") >= 2 and "connection lost" in self.output(k),
                   self.output(k))
        received += sub.all()
        readings = []
        for l in sent():
            m = re.search(r"T=(-?[\d.]+) RH=(-?[\d.]+)", l.get("what", ""))
            if m:
                readings.append((float(m.group(1)), float(m.group(2))))
        got = [json.loads(p) for _, p, _ in received]
        self.check("the simulator sent every frame", len(readings) == frames, len(readings))
        skipped = len(readings) - len(got)
        self.check("each reading once: at most the first three missing", 0 <= skipped <= 3,
                   "%d of %d" % (len(got), len(readings)))
        if 0 <= skipped <= 3:
            same = all(abs(g["T"] - r[0]) < 0.001 and abs(g["RH"] - r[1]) < 0.001
                       for g, r in zip(got, readings[skipped:]))
            self.check("in the order sent", same, list(zip(got, readings[skipped:]))[:5])
            times = [g["time"] for g in got]
            self.check("times never go back", all(a <= b for a, b in zip(times, times[1:])), times)

    def case_tls(self):
        b = self.broker(tls=True, password=True)
        sub = self.sub(b.port, ["kova/#"])
        self.sim("--period", "100")
        pw = os.path.join(self.work, "password")
        with open(pw, "w") as f:
            f.write("pa ss:w0rd\n")
        ways = [
            ("tls", ["--broker", "mqtts://127.0.0.1:%d" % b.tls_port, "--cafile", winpath(b.dir + "/ca.pem")]),
            ("pw", ["--broker", "mqtt://127.0.0.1:%d" % b.password_port, "--username", "kova",
                    "--password-file", winpath(pw)]),
        ]
        for name, args in ways:
            k = self.kova(*(args + ["--id", name]))
            self.check("readings over " + name, sub.wait(lambda s: len(s.on("kova/%s/state" % name)) >= 2, 20),
                       self.output(k))
            rc = self.interrupt(k)
            self.check("exit 0 over " + name, rc == 0, self.output(k))
        k = self.kova("--broker", "mqtt://127.0.0.1:%d" % b.password_port, "--username", "kova",
                      "--id", "nopw", env={"KOVA_MQTT_PASSWORD": "wrong"})
        try:
            rc = k.wait(BOUND)
        except subprocess.TimeoutExpired:
            rc = None
        self.check("a wrong password (from KOVA_MQTT_PASSWORD) ends kova.exe with exit 3 and says why",
                   rc == 3 and "kova: the broker refused the login: not authorised" in self.output(k),
                   "%s %s" % (rc, self.output(k)))
        self.check("nothing from the refused one", not sub.on("kova/nopw/state"), sub.on("kova/nopw/state"))

    def case_roots(self):
        if not self.a.root_store:
            sys.exit("wine_publish_test: roots needs --root-store")
        b = self.broker(tls=True)
        sub = self.sub(b.port, ["kova/#"])
        self.sim("--period", "100")
        der = winpath(b.dir + "/ca.der")
        store = lambda verb: subprocess.run([WINE_RUN, self.a.root_store, verb, der], stdin=subprocess.DEVNULL,
                                            capture_output=True, text=True, timeout=BOUND)
        store("remove")
        k = self.kova("--broker", "mqtts://127.0.0.1:%d" % b.tls_port, "--id", "untrusted")
        self.check("a CA outside the ROOT store is not trusted",
                   wait_until(lambda: tls_refused(self.output(k)), 20), self.output(k))
        self.interrupt(k)
        self.check("nothing arrives from the untrusted broker", not sub.on("kova/untrusted/state"))
        p = store("add")
        self.check("the test CA goes into the ROOT store", p.returncode == 0, p.stdout + p.stderr)
        self.cleanups.append(lambda: store("remove"))
        k = self.kova("--broker", "mqtts://127.0.0.1:%d" % b.tls_port, "--id", "roots")
        self.check("with the CA in the ROOT store kova.exe connects without --cafile",
                   sub.wait(lambda s: len(s.on("kova/roots/state")) >= 2, 20), self.output(k))
        rc = self.interrupt(k)
        self.check("exit 0", rc == 0, self.output(k))
        # The certificate names 127.0.0.1 only: the name "localhost" is not it.
        k = self.kova("--broker", "mqtts://localhost:%d" % b.tls_port, "--id", "wrongname")
        self.check("a certificate for another name is refused",
                   wait_until(lambda: tls_refused(self.output(k)), 20), self.output(k))
        self.interrupt(k)
        self.check("nothing arrives under the wrong name", not sub.on("kova/wrongname/state"))
        p = store("remove")
        self.check("the test CA leaves the ROOT store", p.returncode == 0, p.stdout + p.stderr)


def tls_refused(output):
    """kova said it cannot connect, for a reason of TLS (not a refused connection)."""
    lines = [l for l in output.splitlines() if "cannot connect" in l]
    return any(re.search(r"TLS|certificate", l, re.I) for l in lines)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def read_log(path):
    try:
        with open(path) as f:
            return [json.loads(l) for l in f if l.strip()]
    except FileNotFoundError:
        return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--kova", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--root-store")
    ap.add_argument("case", choices=["basic", "will", "restart", "tls", "roots"])
    a = ap.parse_args()
    if not os.access(a.sim, os.X_OK):
        sys.exit("wine_publish_test: the simulator %s is missing: build the native debug tree first" % a.sim)
    if not shutil.which("mosquitto"):
        sys.exit("wine_publish_test: mosquitto is missing (scripts/install-deps.sh)")
    t = Test(a)
    try:
        getattr(t, "case_" + a.case)()
    except Exception as e:
        t.check("the case ran to its end", False, repr(e))
    finally:
        t.finish()
    if t.failures:
        print("%d check(s) failed" % len(t.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
