#!/usr/bin/python3
"""End-to-end tests of kova-interface, driven from outside through AT-SPI.

Each scenario starts the module simulator (kova-sim) on a pseudo-terminal
linked as COMn in a private ports folder, and kova-interface with a private
XDG_CONFIG_HOME whose KOVAInterface.CFG holds that port number. It then reads
and operates the real windows through the accessibility interface (pyatspi),
clicks buttons that open a nested modal loop with real pointer events
(xdotool), and checks the bytes the simulator received in its --log. Both
processes are stopped by their own pid; every wait has a bound.

Run inside a D-Bus session on an X display (scripts/with-display.sh):
  kova_e2e.py --app PATH --sim PATH SCENARIO [--mode M]
Scenarios: panes, requests, config, noport, indicator, monitor.
"""
import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import pyatspi

DEGREE_C = "\u2103"


class Failure(Exception):
    pass


# Bounds of the waits. They only end a failing run: a passing one waits for
# its conditions, which take a few seconds at most even with the machine's
# cores busy. They are generous because other work may load the machine.
WAIT_S = 20.0
APP_START_S = 60.0


def wait_for(what, fn, timeout=WAIT_S, interval=0.05):
    """Polls fn until it gives a true value; fails after `timeout` seconds."""
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        try:
            value = fn()
            if value:
                return value
        except Exception as e:  # a node vanishing while the tree changes
            last_error = e
        time.sleep(interval)
    raise Failure("timed out waiting for %s%s" % (what, " (%s)" % last_error if last_error else ""))


def check(cond, message):
    if not cond:
        raise Failure(message)


# --- frames, as the module and the tool define them --------------------------

def checksum8(data):
    return 0xFF - (sum(data) % 256)


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def text_frame(payload):
    return payload + b"%02X" % checksum8(payload) + b"\r\n"


def binary_frame(payload):
    crc = crc16_modbus(payload)
    return payload + bytes([crc & 0xFF, crc >> 8])  # the standard value's low byte first


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def request_bytes(kind, mode, temp=0.0, rh=0.0):
    text = mode in (0, 1)
    if kind == "mode":
        return text_frame(b"$cmda" + bytes([0x30 + mode])) if text else binary_frame(b"#cmdf" + bytes([mode]))
    if kind == "read":
        return text_frame(b"$cmdb") if text else binary_frame(b"#cmdg")
    if text:
        return text_frame(("$cmdc %.1f %.1f" % (f32(temp), f32(rh))).encode())
    return binary_frame(b"#cmdh" + struct.pack("<ff", temp, rh))


NUMBER = re.compile(rb"\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


def number_at(frame, offset):
    """A text field as the tool reads it: from its start offset, and never
    into the checksum digits (the module writes them right after the last
    number)."""
    m = NUMBER.match(frame[:-4], offset)
    return f32(float(m.group(1))) if m else 0.0


def five_values(t, rh, ah, tah, dewp):
    return "T=%.1f%s, RH=%.1f%%RH, AH=%.2fg/m^3, TAH=%.2fg/m^3, DEWP=%.1f%s" % (
        t, DEGREE_C, rh, ah, tah, dewp, DEGREE_C)


def parsed_text(frame):
    """The parsed pane's text for a data frame."""
    if frame[:1] == b"$":
        if len(frame) < 25:
            return "T=%.1f%s, RH=%.1f%%RH" % (number_at(frame, 1), DEGREE_C, number_at(frame, 7))
        return five_values(*(number_at(frame, o) for o in (1, 7, 12, 19, 26)))
    return five_values(*struct.unpack("<5f", frame[2:22]))


def reply_text(frame):
    """The message pane's text for a command reply."""
    letter = chr(frame[4])
    if letter in "af":
        return "%s : Mode change o.k" % letter
    if frame[:1] == b"$":
        tt, trh, tah = (number_at(frame, o) for o in (5, 11, 16))
    else:
        tt, trh, tah = struct.unpack("<3f", frame[5:17])
    return "%s : tt=%.1f, trh=%.1f, tah=%.2f" % (letter, tt, trh, tah)


# --- the accessibility tree ----------------------------------------------------

def find(root, name=None, role=None, showing=False):
    def match(node):
        try:
            if name is not None and node.name != name:
                return False
            if role is not None and node.getRole() != role:
                return False
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                return False
            return True
        except Exception:
            return False
    return pyatspi.findDescendant(root, match)


WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)


def find_window(tree, caption):
    """The showing top-level window with this caption (not a button of that name)."""
    for i in range(tree.childCount):
        w = tree.getChildAtIndex(i)
        try:
            if w.name == caption and w.getRole() in WINDOW_ROLES and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        except Exception:
            continue
    return None


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def do_action(node, action="click"):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == action:
            a.doAction(i)
            return
    raise Failure("%s has no action %s" % (node.name, action))


def centre(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=10,
                          stdout=subprocess.PIPE, text=True).stdout


def pointer_click(node, button=1):
    """A real pointer click at the node's centre: safe for handlers that run a
    nested modal loop, which AT-SPI actions are not."""
    x, y = centre(node)
    move_pointer(x, y)
    xdotool("click", button)


def move_pointer(x, y):
    # "mousemove --sync" waits for a motion, which never comes when the
    # pointer is there already.
    here = dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").split())
    if (int(here["X"]), int(here["Y"])) != (x, y):
        xdotool("mousemove", "--sync", x, y)


def x_window(caption, pid):
    """The X window of process `pid` with this caption (the newest): never a
    window of another program on the same display."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^%s$" % re.escape(caption)],
                         timeout=10, stdout=subprocess.PIPE, text=True).stdout.split()
    return out[-1] if out else None  # the newest


def press_key(s, caption, key):
    wid = wait_for("window %s" % caption, lambda: x_window(caption, s.app.pid))
    xdotool("windowfocus", "--sync", wid)
    xdotool("key", key)  # through XTest, to the window that has the focus


# --- one run of the simulator and the program --------------------------------

class Session:
    def __init__(self, args, port=7, cfg_byte=None, sim_args=(), sim=True, extra_links=()):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="kova-e2e-")
        self.config = os.path.join(self.dir, "config")
        self.ports = os.path.join(self.dir, "ports")
        os.makedirs(os.path.join(self.config, "kova-interface"))
        os.makedirs(self.ports)
        self.cfg_path = os.path.join(self.config, "kova-interface", "KOVAInterface.CFG")
        with open(self.cfg_path, "wb") as f:
            f.write(bytes([port if cfg_byte is None else cfg_byte]))
        for name in extra_links:
            os.symlink("/dev/null", os.path.join(self.ports, name))
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config, KOVA_PORTS_DIR=self.ports,
                        GTK_MODULES="gail:atk-bridge")
        self.env.pop("NO_AT_BRIDGE", None)  # the program must join the accessibility bus
        if args.locale:
            # gtk_init takes the locale from the environment: frames and
            # panes must not depend on it.
            self.env.update(LC_ALL=args.locale, LANG=args.locale)
        self.log = os.path.join(self.dir, "sim.jsonl")
        self.sim = None
        self.app = None
        self.app_out = open(os.path.join(self.dir, "app.out"), "w")
        if sim:
            self.sim_out = open(os.path.join(self.dir, "sim.out"), "w")
            self.sim = subprocess.Popen([args.sim, "--com", str(port), "--log", self.log, "--seed", "7",
                                         *[str(a) for a in sim_args]],
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=self.sim_out,
                                        stderr=subprocess.STDOUT)
            link = os.path.join(self.ports, "COM%d" % port)
            wait_for("the simulator's link", lambda: os.path.islink(link) and os.path.exists(link))

    def start_app(self):
        # The accessibility bus and its registry start on first use; have
        # them running before the program's bridge looks for them.
        wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None,
                 timeout=APP_START_S)
        self.app = subprocess.Popen([self.args.app], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=self.app_out, stderr=subprocess.STDOUT, start_new_session=True)
        self.tree = wait_for("kova-interface on the accessibility bus", self._find_app, timeout=APP_START_S)
        return self.tree

    def _find_app(self):
        check(self.app.poll() is None, "kova-interface exited early with %s" % self.app.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == self.app.pid:
                    return a
            except Exception:
                continue
        return None

    def main_window(self):
        return wait_for("the main dialog", lambda: find_window(self.tree, "KOVA Interface"))

    def control(self, window, name, role):
        return wait_for("%s %s" % (role, name), lambda: find(window, name, role))

    def entries(self, direction=None, kind=None):
        if not os.path.exists(self.log):
            return []
        out = []
        with open(self.log) as f:
            for line in f:
                try:
                    e = json.loads(line)
                except ValueError:
                    continue  # a line being written
                if (direction is None or e["dir"] == direction) and (kind is None or e["kind"] == kind):
                    e["bytes"] = bytes.fromhex(e["hex"])
                    out.append(e)
        return out

    def close(self):
        failed = sys.exc_info()[0] is not None  # called from a finally clause
        for p in (self.app, self.sim):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(timeout=5)
        self.app_out.close()
        if self.sim is not None:
            self.sim_out.close()
        if failed:
            # What the program and the simulator printed, for the report.
            for name in ("app.out", "sim.out"):
                path = os.path.join(self.dir, name)
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        tail = f.read()[-2000:]
                    if tail.strip():
                        print("--- %s (end):\n%s" % (name, tail), file=sys.stderr)
        if os.environ.get("KOVA_E2E_KEEP"):
            print("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


def pane(window, name):
    node = find(window, name, pyatspi.ROLE_STATUS_BAR if name == "msg" else pyatspi.ROLE_TEXT)
    check(node is not None, "no pane %s" % name)
    return text_of(node)


def select_target_mode(s, window, mode):
    combo = s.control(window, "Target mode", pyatspi.ROLE_COMBO_BOX)
    combo.querySelection().selectChild(mode)
    entry = s.control(combo, "Target mode", pyatspi.ROLE_TEXT)
    wait_for("Target mode %d selected" % mode,
             lambda: text_of(entry) == ["0:Normal", "1:Extended", "2:Binary"][mode])


# --- scenarios -----------------------------------------------------------------

def scenario_panes(args):
    """Data frames of one mode show raw and parsed."""
    s = Session(args, sim_args=("--start-mode", args.mode, "--period", 200, "--temp", 25.3, "--rh", 45.6))
    try:
        s.start_app()
        w = s.main_window()
        frames = wait_for("data frames", lambda: s.entries("tx", "data"))
        want = parsed_text(frames[-1]["bytes"])
        wait_for("parsed pane %r" % want, lambda: pane(w, "Parsed") == want)
        raw = pane(w, "Raw rxed")
        last = frames[-1]["bytes"]
        if args.mode in (0, 1):
            check(raw.rstrip("\r\n") == last.decode("ascii").rstrip("\r\n"),
                  "raw pane %r, frame %r" % (raw, last))
        else:
            # Shown up to its first zero byte: the hash sign, the blank, and
            # whatever the temperature's bytes make as text.
            check(raw.startswith("# "), "raw pane %r" % raw)
        check(pane(w, "msg") == "", "message pane not empty")
    finally:
        s.close()


def scenario_requests(args):
    """The three requests in one Target mode: bytes at the simulator, replies
    in the message pane."""
    mode = args.mode
    start = 2 if mode in (0, 1) else 0  # the mode change must change something
    # The tool reads what has settled in its input queue as one frame: a reply
    # and the next data frame that reach it within one read (its 10 ms poll
    # stalled by a loaded machine) are taken as one frame that fails its
    # check, and the reply is not shown. 300 ms of silence around every frame
    # make that rare; when it happens anyway (the pane still empty, as the
    # request left it, and the simulator's log showing a frame right after
    # the reply), the request is sent again, twice at most.
    s = Session(args, sim_args=("--start-mode", start, "--period", 250, "--gap", 300))
    try:
        s.start_app()
        w = s.main_window()
        select_target_mode(s, w, mode)
        msg = s.control(w, "msg", pyatspi.ROLE_STATUS_BAR)

        def request(button, kind, temp=0.0, rh=0.0, attempts=3):
            for attempt in range(1, attempts + 1):
                before = len(s.entries("rx"))
                do_action(s.control(w, button, pyatspi.ROLE_PUSH_BUTTON))
                want = request_bytes(kind, mode, temp, rh)
                got = wait_for("%s request at the simulator" % kind, lambda: s.entries("rx")[before:])
                check(got[0]["kind"] == "request" and got[0]["bytes"] == want,
                      "%s request: got %s, want %s" % (kind, got[0]["hex"], want.hex()))
                reply = wait_for("reply to %s" % kind,
                                 lambda: [e for e in s.entries("tx", "reply") if e["t_us"] >= got[0]["t_us"]])[0]
                text = reply_text(reply["bytes"])
                try:
                    wait_for("message pane %r" % text, lambda: text_of(msg) == text, timeout=5.0)
                    return reply["bytes"]
                except Failure as e:
                    shown = text_of(msg)
                    after = [x for x in s.entries("tx") if x["t_us"] > reply["t_us"]]
                    gap_ms = (after[0]["t_us"] - reply["t_us"]) / 1000.0 if after else None
                    if shown != "" or not after or attempt == attempts:
                        raise Failure("%s; it shows %r after the reply %s (attempt %d, next frame %s ms later)"
                                      % (e, shown, reply["hex"], attempt, gap_ms))
                    print("note: %s reply %s not shown; a frame followed %.0f ms after it: sent again"
                          % (kind, reply["hex"], gap_ms), file=sys.stderr)
            raise Failure("unreachable")

        request("Mode change", "mode")
        # The module now sends in the requested mode; the panes follow.
        def new_mode_frame():
            frames = s.entries("tx", "data")
            last = frames[-1]["bytes"] if frames else b""
            is_binary = last[:1] == b"#"
            is_long = len(last) >= 25
            return last if ((mode == 2) == is_binary and (mode == 2 or (mode == 1) == is_long)) else None
        frame = wait_for("a data frame in mode %d" % mode, new_mode_frame)
        wait_for("parsed pane in mode %d" % mode,
                 lambda: pane(w, "Parsed") == parsed_text(s.entries("tx", "data")[-1]["bytes"]) or
                 pane(w, "Parsed") == parsed_text(frame))

        request("Read trarget humidity setting", "read")

        temp, rh = 23.5, 55.0
        for name, value in (("Target temp", "23.5"), ("Target Rh", "55.0")):
            s.control(w, name, pyatspi.ROLE_TEXT).queryEditableText().setTextContents(value)
        reply = request("Write target humidity setting", "write", temp, rh)
        want = "%s : tt=23.5, trh=55.0, tah=" % ("c" if mode in (0, 1) else "h")
        check(reply_text(reply).startswith(want), "write reply %r" % reply_text(reply))
    finally:
        s.close()


def scenario_config(args):
    """The configuration dialog lists the ports present, selects the current
    one, saves the one chosen with OK, and Escape changes nothing."""
    s = Session(args, port=7, sim_args=("--period", 200), extra_links=("COM2", "COM10", "COM12"))
    os.symlink(os.path.join(s.dir, "missing"), os.path.join(s.ports, "COM5"))  # leads nowhere
    try:
        s.start_app()
        w = s.main_window()
        raw = s.control(w, "Raw rxed", pyatspi.ROLE_TEXT)
        wait_for("frames shown", lambda: text_of(raw) != "")
        pointer_click(s.control(w, "Configuration", pyatspi.ROLE_PUSH_BUTTON))
        dlg = wait_for("the configuration dialog", lambda: find_window(s.tree, "Configuration"))
        combo = s.control(dlg, "Comm port", pyatspi.ROLE_COMBO_BOX)
        field = s.control(combo, "Comm port", pyatspi.ROLE_TEXT)
        check(text_of(field) == "COM7", "field %r, want COM7" % text_of(field))
        menu = combo.getChildAtIndex(0)
        names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
        coms = [n.split()[0] for n in names]
        numbers = [int(n[3:]) for n in coms]
        check(numbers == sorted(numbers) and len(set(numbers)) == len(numbers),
              "list not ascending by number: %s" % names)
        for want in ("COM2", "COM7", "COM10", "COM12"):
            check(want in coms, "%s missing from %s" % (want, names))
        check("COM5" not in coms, "COM5 leads nowhere but is listed: %s" % names)
        if any(len(n.split()) > 1 for n in names):
            check(any("/dev/pts/" in n for n in names if n.split()[0] == "COM7"),
                  "COM7's second column should show its device: %s" % names)

        # The timer keeps delivering frames under the modal dialog.
        seen = text_of(raw)
        wait_for("a new frame while the dialog is open", lambda: text_of(raw) != seen)

        combo.querySelection().selectChild(coms.index("COM10"))
        wait_for("COM10 in the field", lambda: text_of(field) == "COM10")
        pointer_click(s.control(dlg, "OK", pyatspi.ROLE_PUSH_BUTTON))
        wait_for("the dialog closed", lambda: find_window(s.tree, "Configuration") is None)
        with open(s.cfg_path, "rb") as f:
            data = f.read()
        check(data == bytes([10]), "configuration file holds %r, want 0a" % data)

        pointer_click(s.control(w, "Configuration", pyatspi.ROLE_PUSH_BUTTON))
        dlg = wait_for("the configuration dialog again", lambda: find_window(s.tree, "Configuration"))
        field = s.control(s.control(dlg, "Comm port", pyatspi.ROLE_COMBO_BOX), "Comm port", pyatspi.ROLE_TEXT)
        check(text_of(field) == "COM10", "field %r, want COM10 (the number in memory)" % text_of(field))
        press_key(s, "Configuration", "Escape")
        wait_for("the dialog cancelled", lambda: find_window(s.tree, "Configuration") is None)
        with open(s.cfg_path, "rb") as f:
            check(f.read() == bytes([10]), "Escape changed the configuration file")

        # Typed text and Enter: the field's text from its fourth character.
        pointer_click(s.control(w, "Configuration", pyatspi.ROLE_PUSH_BUTTON))
        dlg = wait_for("the configuration dialog a third time", lambda: find_window(s.tree, "Configuration"))
        field = s.control(s.control(dlg, "Comm port", pyatspi.ROLE_COMBO_BOX), "Comm port", pyatspi.ROLE_TEXT)
        field.queryEditableText().setTextContents("com 12")
        wait_for("the typed text", lambda: text_of(field) == "com 12")
        press_key(s, "Configuration", "Return")
        wait_for("the dialog closed by Enter", lambda: find_window(s.tree, "Configuration") is None)
        with open(s.cfg_path, "rb") as f:
            data = f.read()
        check(data == bytes([12]), "configuration file holds %r after typing com 12, want 0c" % data)
    finally:
        s.close()


def scenario_noport(args):
    """No such port: the failure box before the dialog, then a dialog whose
    requests do nothing."""
    s = Session(args, cfg_byte=200, sim=False)
    try:
        tree = s.start_app()
        box = wait_for("the message box", lambda: find(tree, "KOVA_Interface", pyatspi.ROLE_ALERT, showing=True))
        labels = []
        pyatspi.findAllDescendants(box, lambda n: n.getRole() == pyatspi.ROLE_LABEL and labels.append(n.name))
        check("Communication port open fail." in labels, "message box says %s" % labels)
        check(find_window(tree, "KOVA Interface") is None, "main dialog shown before the box was dismissed")
        ok = [b for b in pyatspi.findAllDescendants(box, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON)]
        check([b.name for b in ok] == ["OK"], "buttons %s, want one OK" % [b.name for b in ok])
        pointer_click(ok[0])
        w = s.main_window()
        do_action(s.control(w, "Mode change", pyatspi.ROLE_PUSH_BUTTON))
        # Nothing may change: watch the panes for a while (an absence, so a
        # fixed observation window, not a synchronisation).
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            check(pane(w, "msg") == "" and pane(w, "Raw rxed") == "", "a pane changed without a port")
            time.sleep(0.1)
        press_key(s, "KOVA Interface", "Escape")
        code = s.app.wait(timeout=10)
        check(code == 0, "exit code %s after Escape" % code)
    finally:
        s.close()


def arm_pixels(window_caption, pid):
    """Colours of the client pixels within 14 of (20, 35): {(dx, dy): hex}."""
    wid = wait_for("window id", lambda: x_window(window_caption, pid))
    shot = subprocess.run(["import", "-window", wid, "png:-"], check=True, timeout=20,
                          stdout=subprocess.PIPE).stdout
    out = subprocess.run(["convert", "png:-", "-crop", "29x29+6+21", "+repage", "txt:-"], input=shot,
                         check=True, timeout=20, stdout=subprocess.PIPE).stdout.decode()
    pixels = {}
    for line in out.splitlines():
        m = re.match(r"(\d+),(\d+):.*#([0-9A-Fa-f]{6})", line)
        if m:
            pixels[(int(m.group(1)) - 14, int(m.group(2)) - 14)] = m.group(3).upper()
    return pixels


def arms(pixels, colour):
    """Which arms (left, up, right, down) carry pixels of `colour`."""
    found = set()
    for (dx, dy), c in pixels.items():
        if c != colour:
            continue
        if abs(dy) <= 2 and dx <= -4:
            found.add("left")
        elif abs(dy) <= 2 and dx >= 4:
            found.add("right")
        elif abs(dx) <= 2 and dy <= -4:
            found.add("up")
        elif abs(dx) <= 2 and dy >= 4:
            found.add("down")
    return found


def scenario_indicator(args):
    """The indicator turns at each accepted frame; the About box opens from the
    menu on a right click, frames keep coming under it; Enter in an edit ends
    the tool."""
    s = Session(args, sim_args=("--period", 150, "--start-mode", 1))
    try:
        s.start_app()
        w = s.main_window()
        parsed = s.control(w, "Parsed", pyatspi.ROLE_TEXT)
        wait_for("five frames", lambda: len(s.entries("tx", "data")) >= 6 and text_of(parsed) != "")
        # Frames keep coming, so take the picture until it shows one red arm
        # and the other three grey (after four frames all four were drawn).
        def one_red_three_grey():
            p = arm_pixels("KOVA Interface", s.app.pid)
            red, grey = arms(p, "FF0000"), arms(p, "C0C0C0")
            return (red, grey) if len(red) == 1 and len(grey) == 3 and not (red & grey) else None
        red, grey = wait_for("one red arm and a grey cross", one_red_three_grey)

        # The About box from the stand-in of the system menu.
        ok = s.control(w, "OK", pyatspi.ROLE_PUSH_BUTTON)
        conf = s.control(w, "Configuration", pyatspi.ROLE_PUSH_BUTTON)
        (x1, y1), (x2, _) = centre(conf), centre(ok)
        move_pointer((x1 + x2) // 2, y1)
        xdotool("click", 3)
        item = wait_for("the About item", lambda: find(s.tree, "About KOVA_Interface...", pyatspi.ROLE_MENU_ITEM,
                                                       showing=True))
        pointer_click(item)
        about = wait_for("the About box", lambda: find_window(s.tree, "About KOVA_Interface"))
        check(find(about, "KOVA_Interface, Version 1.0", pyatspi.ROLE_LABEL) is not None, "About text missing")
        seen = text_of(parsed)
        wait_for("frames under the About box", lambda: text_of(parsed) != seen)
        pointer_click(s.control(about, "OK", pyatspi.ROLE_PUSH_BUTTON))
        wait_for("the About box closed", lambda: find_window(s.tree, "About KOVA_Interface") is None)

        # Enter in the target temperature activates OK and ends the tool.
        pointer_click(s.control(w, "Target temp", pyatspi.ROLE_TEXT))
        press_key(s, "KOVA Interface", "Return")
        code = s.app.wait(timeout=10)
        check(code == 0, "exit code %s after Enter" % code)
    finally:
        s.close()


def region_pixels(node):
    """The picture of a control as it is on screen (a PNG of its extents)."""
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (e.width, e.height, e.x, e.y),
                           "+repage", "rgb:-"], check=True, timeout=20, stdout=subprocess.PIPE).stdout


def find_chooser(tree, title):
    """The showing file chooser with this title (its role is "file chooser")."""
    for i in range(tree.childCount):
        w = tree.getChildAtIndex(i)
        try:
            if w.name == title and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        except Exception:
            continue
    return None


def count_of(field):
    text = text_of(field)
    m = re.match(r"(\d+)", text)
    return int(m.group(1)) if m else -1


def scenario_monitor(args):
    """The monitor window: frames move its counters and its plot, a corrupt
    frame counts as failed with both check values, recording writes the rows,
    a hang-up shows the port lost, and with "Reconnect automatically" on a
    restarted simulator brings frames back."""
    s = Session(args, port=7, sim_args=("--period", 100, "--gap", 40, "--corrupt", 0.1))
    try:
        s.start_app()
        w = s.main_window()
        raw = s.control(w, "Raw rxed", pyatspi.ROLE_TEXT)
        wait_for("frames in the main dialog", lambda: text_of(raw) != "")
        press_key(s, "KOVA Interface", "ctrl+m")
        mon = wait_for("the monitor window", lambda: find_window(s.tree, "Monitor"))
        port = s.control(mon, "Port", pyatspi.ROLE_TEXT)
        passed = s.control(mon, "Frames passed", pyatspi.ROLE_TEXT)
        failed = s.control(mon, "Frames failed", pyatspi.ROLE_TEXT)
        s.control(mon, "Unreadable bytes", pyatspi.ROLE_TEXT)
        last_good = s.control(mon, "Last good frame", pyatspi.ROLE_TEXT)
        trend = wait_for("the plot", lambda: find(mon, "Trend"))
        s.control(mon, "Frames", pyatspi.ROLE_TABLE)
        span = s.control(mon, "Time span", pyatspi.ROLE_COMBO_BOX)
        check(span.name == "Time span", "time span %r" % span.name)
        wait_for("COM7 open", lambda: text_of(port) == "COM7 open")

        # Frames move the counters and the plot.
        first = wait_for("frames passed", lambda: count_of(passed) > 0 and count_of(passed))
        picture = region_pixels(trend)
        wait_for("more frames passed", lambda: count_of(passed) >= first + 5)
        wait_for("the plot's pixels changing", lambda: region_pixels(trend) != picture)
        check(text_of(last_good).endswith(" s ago"), "last good frame %r" % text_of(last_good))
        # Both frames and main dialog go on: the raw pane changes too.
        seen = text_of(raw)
        wait_for("the main dialog's raw pane moving", lambda: text_of(raw) != seen)

        # A corrupt frame counts as failed with its received and computed check.
        def failure_shown():
            text = text_of(failed)
            for e in s.entries("tx", "corrupt"):
                frame = e["bytes"]
                want = "checksum %s, computed %02X)" % (frame[-4:-2].decode(), checksum8(frame[:-4]))
                if count_of(failed) >= 1 and text.endswith(want):
                    return text
            return None
        wait_for("a failed frame with its two check values", failure_shown)

        # Recording through the save-file dialog.
        csv_path = os.path.join(s.dir, "run.csv")
        pointer_click(s.control(mon, "Record...", pyatspi.ROLE_PUSH_BUTTON))
        chooser = wait_for("the save-file dialog", lambda: find_chooser(s.tree, "Record frames"))
        name = wait_for("the file name field",
                        lambda: find(chooser, role=pyatspi.ROLE_TEXT, showing=True))
        name.queryEditableText().setTextContents(csv_path)
        wait_for("the typed path", lambda: text_of(name) == csv_path)
        pointer_click(s.control(chooser, "Save", pyatspi.ROLE_PUSH_BUTTON))
        wait_for("the save-file dialog closed", lambda: find_chooser(s.tree, "Record frames") is None)
        def label_texts():
            labels = pyatspi.findAllDescendants(mon, lambda n: n.getRole() == pyatspi.ROLE_LABEL)
            return [text_of(n) or "" for n in labels]
        def recording_rows():
            for text in label_texts():
                m = re.match(r"Recording to run\.csv: (\d+) rows?$", text)
                if m and int(m.group(1)) >= 10:
                    return int(m.group(1))
            return None
        wait_for("ten rows recorded", recording_rows)
        record = s.control(mon, "Record...", pyatspi.ROLE_PUSH_BUTTON)
        stop = s.control(mon, "Stop", pyatspi.ROLE_PUSH_BUTTON)
        check(not record.getState().contains(pyatspi.STATE_SENSITIVE), "Record... enabled while recording")
        check(stop.getState().contains(pyatspi.STATE_SENSITIVE), "Stop disabled while recording")
        pointer_click(stop)
        # The click is a pointer event: the file is closed once the window
        # has handled it, which the label shows, with the file and its count.
        wait_for("the recording stopped",
                 lambda: any(re.match(r"Recorded [0-9,]+ frames? to run\.csv$", t) for t in label_texts()))
        wait_for("Record... enabled again", lambda: record.getState().contains(pyatspi.STATE_SENSITIVE))
        check(not stop.getState().contains(pyatspi.STATE_SENSITIVE), "Stop enabled after Stop")
        with open(csv_path) as f:
            lines = [l for l in f.read().splitlines() if l]
        check(len(lines) >= 11, "%d lines in the recording" % len(lines))
        rows_at_stop = len(lines)
        time.sleep(0.5)  # an absence: no rows after Stop
        with open(csv_path) as f:
            check(len([l for l in f.read().splitlines() if l]) == rows_at_stop, "rows written after Stop")

        # A hang-up: the port is lost, and stays so with reconnect off.
        s.sim.send_signal(signal.SIGTERM)
        s.sim.wait(timeout=10)
        wait_for("COM7 lost", lambda: text_of(port) == "COM7 lost")
        wait_for("no frames for 5 s", lambda: text_of(last_good).startswith("no frames for "), timeout=30)

        # Reconnect on (saved at once), then the simulator comes back.
        box = s.control(mon, "Reconnect automatically", pyatspi.ROLE_CHECK_BOX)
        do_action(box, "click")
        wait_for("the check box ticked", lambda: box.getState().contains(pyatspi.STATE_CHECKED))
        settings = os.path.join(s.config, "kova-interface", "settings.ini")
        wait_for("reconnect saved", lambda: os.path.exists(settings) and "reconnect=on" in open(settings).read())
        wait_for("COM7 reconnecting", lambda: text_of(port) == "COM7 reconnecting")
        before = count_of(passed)
        s.sim_out.close()
        s.sim_out = open(os.path.join(s.dir, "sim2.out"), "w")
        s.sim = subprocess.Popen([args.sim, "--com", "7", "--log", s.log + ".2", "--period", "100", "--seed", "8"],
                                 env=s.env, stdin=subprocess.DEVNULL, stdout=s.sim_out, stderr=subprocess.STDOUT)
        wait_for("COM7 open again", lambda: text_of(port) == "COM7 open")
        wait_for("frames passing again", lambda: count_of(passed) >= before + 3)
        seen = text_of(raw)
        wait_for("frames in the main dialog again", lambda: text_of(raw) != seen)
    finally:
        s.close()


SCENARIOS = {
    "panes": scenario_panes,
    "requests": scenario_requests,
    "config": scenario_config,
    "noport": scenario_noport,
    "indicator": scenario_indicator,
    "monitor": scenario_monitor,
}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--mode", type=int, default=0, choices=(0, 1, 2))
    p.add_argument("--locale", default="", help="LC_ALL of the program, e.g. de_DE.UTF-8")
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    args = p.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run through scripts/with-display.sh", file=sys.stderr)
        return 2
    if args.locale:
        have = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.lower().split()
        if args.locale.lower().replace("utf-8", "utf8") not in have:
            print("FAIL: locale %s is not generated (scripts/install-deps.sh makes it)" % args.locale,
                  file=sys.stderr)
            return 1
    try:
        SCENARIOS[args.scenario](args)
    except Failure as e:
        print("FAIL %s: %s" % (args.scenario, e), file=sys.stderr)
        return 1
    print("PASS %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
