#!/usr/bin/env bash
# bench/recording/open_day.sh [--windows] [csv|jsonl]: opens a generated day
# at 10 frames a second (make_recording: 864,864 rows) with
# `kova-interface --open` on a virtual display (--windows: KOVA_Interface.exe
# under wine) and prints the recording window's status line once it has read
# the whole file (its own time for the reading), the time from the start of
# the program until then, and on Linux the program's memory with the day
# open. The configured port does not exist: its box is dismissed first.
# Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
windows=0
format=csv
for a in "$@"; do
  case "$a" in
    --windows) windows=1 ;;
    csv|jsonl) format="$a" ;;
    *) echo "open_day: unknown option $a" >&2; exit 2 ;;
  esac
done
if [ -z "${DISPLAY:-}" ]; then exec scripts/with-display.sh "$0" "$@"; fi

build="${KOVA_BUILD_DIR:-$root/build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target make_recording kova-interface >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/kova-open-day.XXXXXX")"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
  [ "$windows" = 1 ] && scripts/wine-session.sh stop
  rm -rf "$work"
}
trap cleanup EXIT
day="$work/day.$format"
"$build/bench/recording/make_recording" "$day" "$format"
echo "open_day: $(du -m "$day" | cut -f1) MB of $format"

if [ "$windows" = 0 ]; then
  export XDG_CONFIG_HOME="$work/config" KOVA_PORTS_DIR="$work/ports" GTK_MODULES=gail:atk-bridge
  unset NO_AT_BRIDGE
  mkdir -p "$XDG_CONFIG_HOME/kova-interface" "$KOVA_PORTS_DIR"
  exec /usr/bin/python3 - "$build/src/gtk/kova-interface" "$day" "$root/tests/gtk/e2e" <<'PY'
import subprocess, sys, time
sys.path.insert(0, sys.argv[3])
import pyatspi
import kova_e2e as k
started = time.monotonic()
app = subprocess.Popen([sys.argv[1], "--open", sys.argv[2]], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    def find_app():
        d = pyatspi.Registry.getDesktop(0)
        for i in range(d.childCount):
            a = d.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == app.pid:
                    return a
            except Exception:
                pass
    tree = k.wait_for("kova-interface", find_app, timeout=30)
    k.pointer_click(k.wait_for("the port's box", lambda: k.find(tree, "OK", pyatspi.ROLE_PUSH_BUTTON, showing=True)))
    rec = k.wait_for("the recording window", lambda: k.find_window(tree, "Recording"), timeout=30)
    def read():
        for n in pyatspi.findAllDescendants(rec, lambda n: n.getRole() == pyatspi.ROLE_LABEL):
            t = k.text_of(n) or ""
            if "read (" in t:
                return t
    status = k.wait_for("the whole file read", read, timeout=60)
    print("status: " + status)
    print("from the start: %.1f s" % (time.monotonic() - started))
    with open("/proc/%d/status" % app.pid) as f:
        print(" ".join(l.split()[1] + " kB" for l in f if l.startswith("VmHWM")) + " at most resident")
finally:
    app.terminate()
    app.wait(10)
PY
fi

# Windows: the exe in a private prefix, driven by the UI-automation helper.
win_build="${KOVA_WINDOWS_BUILD:-$root/build/windows}"
[ -f "$win_build/build.ninja" ] || cmake --preset windows -B "$win_build" >/dev/null
cmake --build "$win_build" --target KOVA_Interface kova-uia >/dev/null
export KOVA_WINEPREFIX="$work/wineprefix" KOVA_WINE_LINKS="$work/wineprefix.links"
scripts/wine-session.sh start
cp "$win_build/bin/KOVA_Interface.exe" "$work/"
printf '\003' >"$work/KOVAInterface.CFG"
uia() { scripts/wine-run.sh "$win_build/bin/kova-uia.exe" "$@" </dev/null; }
started=$(date +%s.%N)
( cd "$work" && exec "$root/scripts/wine-run.sh" KOVA_Interface.exe --open 'Z:'"${day//\//\\}" ) </dev/null >/dev/null 2>&1 &
app_pid=$!
uia wait KOVA_Interface 60000
uia click KOVA_Interface 1  # the port's box
uia wait Recording 30000
status=""
for _ in $(seq 1 600); do
  status="$(uia text Recording 1048 | tr -d '\r')"
  case "$status" in *"read ("*) break ;; esac
  sleep 0.1
done
echo "status: $status"
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "from the start: %.1f s\n", b - a }'
uia close "KOVA Interface" || true
