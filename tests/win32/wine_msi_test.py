#!/usr/bin/env python3
"""wine_msi_test.py --msi MSI --version V [options] tables|install

tables: the installer's tables as msiinfo shows them (per-user into
LocalAppData\\Programs\\KOVA Interface, the Start menu shortcut with its icon,
the PATH entry and its actions, the major upgrade, the version).

install: under wine (the prefix of scripts/wine-session.sh), msiexec /i
installs the files, the shortcut, the PATH entry and the Apps & features
entry; the installed program starts against the simulator on COM3 and
saves its port; kova.exe runs by its name from a new cmd; a newer package
(built here with --next-version) upgrades in place, keeping the user's
KOVAInterface.CFG and KOVAInterface.ini; msiexec /x removes what was
installed and the PATH entry. With --screenshot FILE it also saves the
installed program's window. Every wait is bounded; processes are stopped by
their own ids.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "cli"))
from wine_kova_test import Sim, WINE_RUN, links_dir  # noqa: E402

BOUND = 60
UPGRADE_CODE = "{E95ABF16-738C-4192-879C-59760F3400C5}"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
RAW_PANE = 1002  # the main dialog's raw frames
UNINSTALL_USER = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, what, cond, detail=""):
        print(("ok   " if cond else "FAIL ") + what + ("" if cond else ": " + str(detail)[-2000:]))
        if not cond:
            self.failures.append(what)
        return cond


def msi_table(msi, table):
    """The rows of a table (after the three header lines), as lists of fields."""
    out = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, text=True, check=True).stdout
    return [l.split("\t") for l in out.replace("\r\n", "\n").split("\n")[3:] if l]


def case_tables(a, t):
    props = {r[0]: r[1] for r in msi_table(a.msi, "Property")}
    t.check("per-user without elevation (ALLUSERS 2, MSIINSTALLPERUSER 1)",
            props.get("ALLUSERS") == "2" and props.get("MSIINSTALLPERUSER") == "1", props)
    t.check("the project's version", props.get("ProductVersion") == a.version, props.get("ProductVersion"))
    t.check("the fixed UpgradeCode", props.get("UpgradeCode") == UPGRADE_CODE, props.get("UpgradeCode"))
    t.check("Apps & features shows the icon", props.get("ARPPRODUCTICON") == "KovaIcon", props)
    suminfo = subprocess.run(["msiinfo", "suminfo", a.msi], capture_output=True, text=True, check=True).stdout
    words = re.search(r"^Source: (\d+)", suminfo, re.M)
    t.check("the package asks for no administrator (word count has bit 8)",
            words is not None and int(words.group(1)) & 8 == 8, suminfo)
    dirs = {r[0]: (r[1], r[2]) for r in msi_table(a.msi, "Directory")}
    chain, d = [], "INSTALLDIR"
    while d in dirs and d != "LocalAppDataFolder":
        chain.append(dirs[d][1].split("|")[-1])
        d = dirs[d][0]
    t.check(r"installs into LocalAppData\Programs\KOVA Interface",
            d == "LocalAppDataFolder" and chain == ["KOVA Interface", "Programs"], (d, chain))
    files = sorted(r[2].split("|")[-1] for r in msi_table(a.msi, "File"))
    t.check("the files", files == ["KOVA_Interface.exe", "README.txt", "kova.exe"], files)
    shortcuts = msi_table(a.msi, "Shortcut")
    t.check("a Start menu shortcut to KOVA_Interface.exe with the icon",
            len(shortcuts) == 1 and shortcuts[0][1] == "ProgramMenuFolder" and shortcuts[0][2] == "KOVA Interface"
            and shortcuts[0][4] == "[INSTALLDIR]KOVA_Interface.exe" and shortcuts[0][8] == "KovaIcon"
            and shortcuts[0][11] == "INSTALLDIR", shortcuts)
    icons = [r[0] for r in msi_table(a.msi, "Icon")]
    t.check("the icon is in the package", icons == ["KovaIcon"], icons)
    env = msi_table(a.msi, "Environment")
    components = {r[0]: r for r in msi_table(a.msi, "Component")}
    t.check("PATH gets the folder (set at install, removed at uninstall, appended)",
            len(env) == 1 and env[0][1:3] == ["=-PATH", "[~];[INSTALLDIR]"] and env[0][3] in components
            and components[env[0][3]][2] == "INSTALLDIR", env)
    seq = {r[0]: int(r[2]) for r in msi_table(a.msi, "InstallExecuteSequence")}
    t.check("WriteEnvironmentStrings and RemoveEnvironmentStrings in their places",
            seq.get("WriteEnvironmentStrings") == 5200 and seq.get("RemoveEnvironmentStrings") == 3300
            and seq["RemoveFiles"] < seq["InstallFiles"] < seq["WriteEnvironmentStrings"] < seq["InstallFinalize"]
            and seq["InstallInitialize"] < seq["RemoveEnvironmentStrings"], seq)
    upgrade = msi_table(a.msi, "Upgrade")
    older = [r for r in upgrade if r[0] == UPGRADE_CODE and r[6] == "WIX_UPGRADE_DETECTED"]
    t.check("a major upgrade removes older versions",
            len(older) == 1 and older[0][2] == a.version and "RemoveExistingProducts" in seq, upgrade)
    launch = msi_table(a.msi, "LaunchCondition")
    t.check("a newer installed version is not replaced by an older one",
            any(r[0] == "NOT WIX_DOWNGRADE_DETECTED" for r in launch), launch)


class Wine:
    def run(self, *args, timeout=BOUND):
        # Output to files, not pipes: a wine process this one starts (the
        # desktop, for the first window) inherits them and outlives it.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            p = subprocess.run([WINE_RUN] + list(args), stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               timeout=timeout)
            out.seek(0)
            err.seek(0)
            return p.returncode, out.read().replace("\r\n", "\n"), err.read()

    def reg_value(self, key, name):
        rc, out, _ = self.run("reg", "query", key, "/v", name)
        m = re.search(r"^\s+%s\s+REG_\w+\s+(.*)$" % re.escape(name), out, re.M | re.I)
        return m.group(1).strip() if rc == 0 and m else None

    def subkeys(self, key):
        rc, out, _ = self.run("reg", "query", key)
        # reg prints the keys under their long root names (HKEY_LOCAL_MACHINE\...).
        tail = key.split("\\", 1)[1].upper() + "\\"
        return [l.strip() for l in out.split("\n")
                if l.startswith("HKEY_") and tail in l.upper() and not l.upper().rstrip().endswith(tail[:-1])] \
            if rc == 0 else []

    def products(self):
        """Our installed products: {product code: uninstall key}."""
        found = {}
        for root in (UNINSTALL, UNINSTALL_USER):
            for key in self.subkeys(root):
                if self.reg_value(key, "DisplayName") == "KOVA Interface":
                    found[key.rsplit("\\", 1)[-1]] = key
        return found

    def unix_path(self, win):
        rc, out, _ = self.run("winepath", "-u", win)
        return out.strip()


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def wait_until(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def case_install(a, t):
    w = Wine()
    work = tempfile.mkdtemp(prefix="kova-msi-")
    uia = lambda *args: w.run(a.uia, *args)
    sim = None
    program = None
    try:
        for code in w.products():  # left by a run that did not end
            w.run("msiexec", "/x", code, "/qn", timeout=120)
        rc, out, _ = w.run("cmd", "/c", "echo %LOCALAPPDATA%")
        local = w.unix_path(out.strip())
        folder = os.path.join(local, "Programs", "KOVA Interface")
        shutil.rmtree(folder, ignore_errors=True)
        win_folder = out.strip() + "\\Programs\\KOVA Interface\\"
        rc, out, _ = w.run("cmd", "/c", "echo %APPDATA%")
        shortcut = os.path.join(w.unix_path(out.strip()), "Microsoft", "Windows", "Start Menu", "Programs",
                                "KOVA Interface.lnk")
        path_before = w.reg_value(r"HKCU\Environment", "PATH")

        rc, _, err = w.run("msiexec", "/i", winpath(a.msi), "/qn", timeout=120)
        t.check("msiexec /i /qn installs", rc == 0, err)
        installed = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        t.check(r"the files in LocalAppData\Programs\KOVA Interface",
                installed == ["KOVA_Interface.exe", "README.txt", "kova.exe"], installed)
        t.check("the Start menu shortcut", os.path.isfile(shortcut), shortcut)
        path = w.reg_value(r"HKCU\Environment", "PATH") or ""
        t.check("the user's PATH holds the folder", win_folder.lower() in [p.lower() for p in path.split(";")], path)
        rc, out, _ = w.run("cmd", "/c", "kova --version")
        t.check("a new cmd runs kova by its name", rc == 0 and out.strip() == "kova " + a.version, out)
        products = w.products()
        t.check("one Apps & features entry", len(products) == 1, products)
        first = next(iter(products), "")
        key = products.get(first, "")
        t.check("with the version and the uninstaller",
                w.reg_value(key, "DisplayVersion") == a.version
                and (w.reg_value(key, "UninstallString") or "").lower() == ("msiexec.exe /x" + first).lower(),
                (w.reg_value(key, "DisplayVersion"), w.reg_value(key, "UninstallString")))

        # The installed program against the simulator on COM3: the first
        # start writes KOVAInterface.CFG beside it (port 3).
        sim = Sim(a.sim, os.path.join(links_dir(), "COM3"), work, "--period", "100")
        program = subprocess.Popen([WINE_RUN, os.path.join(folder, "KOVA_Interface.exe")],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t.check("the installed program shows its dialog", uia("wait", "KOVA Interface", "20000")[0] == 0)
        cfg = os.path.join(folder, "KOVAInterface.CFG")
        t.check("it saves its port in KOVAInterface.CFG beside it", wait_until(lambda: read(cfg) == b"\x03", 10),
                read(cfg))
        t.check("and shows the module's frames",
                wait_until(lambda: uia("text", "KOVA Interface", str(RAW_PANE))[1].strip() != "", 10),
                uia("text", "KOVA Interface", str(RAW_PANE)))
        if a.screenshot:
            time.sleep(1)  # a few frames in the panes
            rc, rect, _ = uia("rect", "KOVA Interface")
            subprocess.run(["import", "-window", "root", "-crop", rect.strip(), "+repage", a.screenshot], check=True)
            print("screenshot: " + a.screenshot)
        uia("close", "KOVA Interface")
        try:
            program.wait(BOUND)
        except subprocess.TimeoutExpired:
            pass
        t.check("it ends when closed", program.poll() is not None)

        # The user's choices, then a newer package over it.
        with open(cfg, "wb") as f:
            f.write(b"\x05")
        ini = os.path.join(folder, "KOVAInterface.ini")
        with open(ini, "w") as f:
            f.write("[monitor]\nreconnect=on\n")
        ini_text = read(ini)
        newer = os.path.join(work, "newer.msi")
        subprocess.run([a.cmake] + a.msi_args.split("|") + ["-DVERSION=" + a.next_version, "-DOUT=" + newer,
                                                            "-P", a.msi_script], check=True)
        rc, _, err = w.run("msiexec", "/i", winpath(newer), "/qn", timeout=120)
        t.check("the newer package installs over it", rc == 0, err)
        after = w.products()
        t.check("one Apps & features entry, the newer version, the older product gone",
                len(after) == 1 and first not in after
                and w.reg_value(next(iter(after.values()), ""), "DisplayVersion") == a.next_version, after)
        t.check("the upgrade keeps KOVAInterface.CFG", read(cfg) == b"\x05", read(cfg))
        t.check("and KOVAInterface.ini", read(ini) == ini_text, read(ini))
        t.check("the program is there", os.path.isfile(os.path.join(folder, "KOVA_Interface.exe")))
        path = w.reg_value(r"HKCU\Environment", "PATH") or ""
        t.check("PATH holds the folder once", [p.lower() for p in path.split(";")].count(win_folder.lower()) == 1,
                path)

        rc, _, err = w.run("msiexec", "/x", winpath(newer), "/qn", timeout=120)
        t.check("msiexec /x /qn uninstalls", rc == 0, err)
        left = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        t.check("the installed files are gone; the user's own files stay",
                left == ["KOVAInterface.CFG", "KOVAInterface.ini"], left)
        t.check("the shortcut is gone", not os.path.exists(shortcut))
        t.check("the PATH entry is gone", w.reg_value(r"HKCU\Environment", "PATH") == path_before,
                w.reg_value(r"HKCU\Environment", "PATH"))
        t.check("no Apps & features entry", not w.products(), w.products())
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        if sim is not None:
            sim.stop()
        for code in w.products():
            w.run("msiexec", "/x", code, "/qn", timeout=120)
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--msi", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--next-version")
    ap.add_argument("--sim")
    ap.add_argument("--uia")
    ap.add_argument("--cmake")
    ap.add_argument("--msi-script")
    ap.add_argument("--msi-args")
    ap.add_argument("--screenshot")
    ap.add_argument("case", choices=["tables", "install"])
    a = ap.parse_args()
    t = Checks()
    if a.case == "tables":
        case_tables(a, t)
    else:
        if not (a.sim and os.access(a.sim, os.X_OK)):
            sys.exit("wine_msi_test: the simulator %s is missing: build the native debug tree first" % a.sim)
        case_install(a, t)
    if t.failures:
        print("%d check(s) failed" % len(t.failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
