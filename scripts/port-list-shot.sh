#!/usr/bin/env bash
# port-list-shot.sh: the screenshot of the Windows configuration dialog with
# each port's description beside its name (docs/screenshots/win-config-ports.png
# in the README). Wine has no USB devices, so the ports come from a fixture
# list of SetupAPI strings (tests/win32/port_list_demo.cpp). Builds the
# Windows tree as needed, runs the demo on a virtual display in a private
# wine prefix, drops the port list down, takes the screenshot, closes the
# demo by its window and stops what it started.
# Environment: KOVA_WINDOWS_BUILD (build/windows), KOVA_SCREENSHOT_DIR
# (docs/screenshots); KOVA_WINEPREFIX and DISPLAY are used when set (else a
# prefix of its own under the build folder and a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

if [ "${1:-}" != "--on-virtual-display" ]; then
  win_build="${KOVA_WINDOWS_BUILD:-build/windows}"
  case "$win_build" in /*) ;; *) win_build="$root/$win_build" ;; esac
  [ -f "$win_build/build.ninja" ] || cmake --preset windows -B "$win_build" >/dev/null
  cmake --build "$win_build" --target kova-port-list-demo kova-uia
  export KOVA_SHOT_WIN_BUILD="$win_build"
  # On the caller's display when there is one, else on a virtual one.
  if [ -n "${DISPLAY:-}" ]; then exec "$0" --on-virtual-display; fi
  exec scripts/with-display.sh "$0" --on-virtual-display
fi

win_build="$KOVA_SHOT_WIN_BUILD"
run="$win_build/port-list-shot"
# A prefix given by the caller is used as it is; otherwise one of our own.
export KOVA_WINEPREFIX="${KOVA_WINEPREFIX:-$run/wineprefix}"
export KOVA_WINE_LINKS="${KOVA_WINE_LINKS:-$KOVA_WINEPREFIX.links}"
mkdir -p "$run"
KOVA_WINE_DESKTOP_HOLDER="$win_build/bin/kova-uia.exe" scripts/wine-session.sh start
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -n "$demo_pid" ] && wait "$demo_pid" 2>/dev/null || true
  scripts/wine-session.sh stop
}
trap cleanup EXIT
# No window manager: wine draws the caption itself.
scripts/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

rect="$run/rect.txt"
rm -f "$rect"
scripts/wine-run.sh "$win_build/bin/kova-port-list-demo.exe" "$(winepath -w "$rect" 2>/dev/null || echo "$rect")" \
  </dev/null >"$run/demo.out" 2>&1 &
demo_pid=$!
for _ in $(seq 1 300); do
  [ -s "$rect" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { cat "$run/demo.out" >&2; exit 1; }
  sleep 0.1
done
[ -s "$rect" ] || { echo "port-list-shot: the demo did not show its list" >&2; exit 1; }
sleep 1  # the list painted
shots="${KOVA_SCREENSHOT_DIR:-$root/docs/screenshots}"
mkdir -p "$shots"
# The dialog and its list on a desktop colour (the virtual screen is black).
read -r dialog < <(sed -n 1p "$rect" | tr -d '\r')
read -r list < <(sed -n 2p "$rect" | tr -d '\r')
import -window root "$run/screen.png"
python3 - "$dialog" "$list" "$run/screen.png" "$shots/win-config-ports.png" <<'PY'
import re, subprocess, sys
def parse(g):
    w, h, x, y = map(int, re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", g).groups())
    return x, y, x + w, y + h
d, l = parse(sys.argv[1]), parse(sys.argv[2])
left, top = min(d[0], l[0]), min(d[1], l[1])
right, bottom = max(d[2], l[2]), max(d[3], l[3])
cmd = ["convert", "-size", f"{right - left}x{bottom - top}", "xc:#3A6EA5"]
for r in (d, l):
    cmd += ["(", sys.argv[3], "-crop", f"{r[2] - r[0]}x{r[3] - r[1]}+{r[0]}+{r[1]}", "+repage", ")",
            "-geometry", f"+{r[0] - left}+{r[1] - top}", "-composite"]
subprocess.run(cmd + [sys.argv[4]], check=True)
PY
WINEPREFIX="$KOVA_WINEPREFIX" scripts/wine-run.sh "$win_build/bin/kova-uia.exe" close "Configuration" </dev/null >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$demo_pid" 2>/dev/null || true
demo_pid=""
echo "$shots/win-config-ports.png"
