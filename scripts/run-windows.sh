#!/usr/bin/env bash
# run-windows.sh [--monitor-shot S] [--dpi D] [-- SIM-OPTIONS...]: KOVA_Interface.exe
# under wine, connected to the module simulator (SIM-OPTIONS added to its
# command line). Builds the Windows tree (the tool and the UI-automation helper)
# and the native debug tree (the simulator) as needed, starts the simulator on
# COM3 of a private wine prefix, opens the tool on it and runs until the person
# closes the tool; then stops what it started, by process id.
# With no display it runs on a virtual one instead: it lets frames arrive for
# a few seconds, has the automation helper open the configuration dialog and
# the About box in turn, saves a screenshot of each of the three dialogs,
# closes the tool, prints the PNG paths and exits 0. With --monitor-shot S it
# then waits until S seconds of frames have arrived, opens the monitor window
# (its system-menu command) and takes its picture too (win-monitor.png).
# --dpi D (default 96) sets the prefix's resolution (LogPixels) on a screen
# as much larger; the monitor's picture is then win-monitor-D.png.
# The packages are installed by scripts/run.sh, which calls this.
# Environment: KOVA_WINDOWS_BUILD (build/windows), KOVA_DEBUG_BUILD
# (build/debug), KOVA_SCREENSHOT_DIR (build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

if [ "${1:-}" != "--on-virtual-display" ]; then
  monitor_shot=0
  dpi=96
  sim_extra=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --monitor-shot) monitor_shot="$2"; shift 2 ;;
      --dpi) dpi="$2"; shift 2 ;;
      --) shift; sim_extra=("$@"); break ;;
      *) echo "usage: $0 [--monitor-shot S] [--dpi D] [-- SIM-OPTIONS...]" >&2; exit 2 ;;
    esac
  done
  case "$monitor_shot" in
    ''|*[!0-9]*) echo "run-windows: --monitor-shot takes whole seconds" >&2; exit 2 ;;
  esac
  case "$dpi" in
    ''|*[!0-9]*) echo "run-windows: --dpi takes a whole number (96, 144, 192)" >&2; exit 2 ;;
  esac
  # Through the environment, past the re-run on a virtual display.
  export KOVA_RUN_MONITOR_SHOT="$monitor_shot" KOVA_RUN_DPI="$dpi"
  export KOVA_XVFB_SCREEN="$((1280 * dpi / 96))x$((1024 * dpi / 96))x24"
  KOVA_RUN_SIM_EXTRA=""
  [ ${#sim_extra[@]} -gt 0 ] && KOVA_RUN_SIM_EXTRA="$(printf '%q ' "${sim_extra[@]}")"
  export KOVA_RUN_SIM_EXTRA
  win_build="${KOVA_WINDOWS_BUILD:-build/windows}"
  native_build="${KOVA_DEBUG_BUILD:-build/debug}"
  case "$win_build" in /*) ;; *) win_build="$root/$win_build" ;; esac
  case "$native_build" in /*) ;; *) native_build="$root/$native_build" ;; esac
  [ -f "$native_build/build.ninja" ] || cmake --preset debug -B "$native_build" >/dev/null
  cmake --build "$native_build" --target kova-sim
  [ -f "$win_build/build.ninja" ] || cmake --preset windows -B "$win_build" >/dev/null
  cmake --build "$win_build" --target KOVA_Interface kova kova-uia
  export KOVA_RUN_WIN_BUILD="$win_build" KOVA_RUN_SIM="$native_build/tools/kova-sim/kova-sim"
  if [ -z "${DISPLAY:-}" ]; then
    exec scripts/with-display.sh "$0" --on-virtual-display
  fi
fi
headless=0
[ "${1:-}" = "--on-virtual-display" ] && headless=1

win_build="$KOVA_RUN_WIN_BUILD"
run="$win_build/run"
export KOVA_WINEPREFIX="$run/wineprefix"
export KOVA_WINE_LINKS="$KOVA_WINEPREFIX.links"
mkdir -p "$run"
echo "run-windows: preparing the wine prefix $KOVA_WINEPREFIX"
KOVA_WINE_DESKTOP_HOLDER="$win_build/bin/kova-uia.exe" scripts/wine-session.sh start
wine_run() { scripts/wine-run.sh "$@"; }
uia() { wine_run "$win_build/bin/kova-uia.exe" "$@" </dev/null; }

# Without a window manager, wine draws the windows' captions itself so that
# the screenshots show them; under a person's desktop the manager does.
if [ "$headless" = 1 ]; then
  wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
else
  wine_run reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
fi

# The resolution the system gives programs (fonts, dialog units).
dpi="${KOVA_RUN_DPI:-96}"
wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1

sim_pid="" tool_pid=""
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$tool_pid" ] && wait "$tool_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
  scripts/wine-session.sh stop
}
trap cleanup EXIT

eval "sim_extra=(${KOVA_RUN_SIM_EXTRA:-})"
"$KOVA_RUN_SIM" --link "$KOVA_WINE_LINKS/COM3" --log "$run/sim.log" ${sim_extra[@]+"${sim_extra[@]}"} \
  </dev/null >"$run/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 200); do
  [ -e "$KOVA_WINE_LINKS/COM3" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$run/sim.out" >&2; exit 1; }
  sleep 0.05
done
[ -e "$KOVA_WINE_LINKS/COM3" ] || { echo "run-windows: the simulator made no COM3 link" >&2; exit 1; }
echo "run-windows: simulator on $(head -n1 "$run/sim.out"), COM3 of the prefix"

# The tool's own copy, with the simulator's port in its configuration file
# and no settings of an earlier run (the monitor window opens as it does the
# first time, at its default size beside the main dialog).
cp "$win_build/bin/KOVA_Interface.exe" "$run/KOVA_Interface.exe"
printf '\003' >"$run/KOVAInterface.CFG"
rm -f "$run/KOVAInterface.ini"
( cd "$run" && exec "$root/scripts/wine-run.sh" KOVA_Interface.exe ) </dev/null >"$run/tool.out" 2>&1 &
tool_pid=$!
started=$SECONDS

if [ "$headless" = 0 ]; then
  echo "run-windows: KOVA_Interface is open; close it to end"
  wait "$tool_pid" || true
  tool_pid=""
  exit 0
fi

main="KOVA Interface"
uia wait "$main" 30000 || { echo "run-windows: the tool did not open" >&2; exit 1; }
for _ in $(seq 1 100); do
  [ -n "$(uia text "$main" 1003 | tr -d '\r\n')" ] && break
  sleep 0.1
done
sleep 3  # a few seconds of frames, so that the panes and the indicator show them
shots="${KOVA_SCREENSHOT_DIR:-$root/build/screenshots}"
mkdir -p "$shots"
shot() {  # shot TITLE FILE: the window's area of the screen
  local geometry
  geometry="$(uia rect "$1" | tr -d '\r\n')"
  import -window root -crop "$geometry" +repage "$2"
}
shot "$main" "$shots/win-main.png"

uia click "$main" 1011
uia wait "Configuration" 10000
sleep 1  # painted
shot "Configuration" "$shots/win-config.png"
uia click "Configuration" 2
uia gone "Configuration" 10000

uia syscommand "$main" 16
uia wait "About KOVA_Interface" 10000
sleep 1
shot "About KOVA_Interface" "$shots/win-about.png"
uia click "About KOVA_Interface" 1
uia gone "About KOVA_Interface" 10000

monitor_shot="${KOVA_RUN_MONITOR_SHOT:-0}"
if [ "$monitor_shot" -gt 0 ]; then
  # The monitor counts from the program's start: opened late, it shows it all.
  left=$((monitor_shot - (SECONDS - started)))
  [ "$left" -gt 0 ] && sleep "$left"
  uia syscommand "$main" 32
  uia wait "Monitor" 10000
  sleep 1
  monitor_name=win-monitor.png
  [ "$dpi" != 96 ] && monitor_name="win-monitor-$dpi.png"
  shot "Monitor" "$shots/$monitor_name"
  uia close "Monitor"
  uia gone "Monitor" 10000
fi

uia close "$main"
for _ in $(seq 1 100); do
  kill -0 "$tool_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$tool_pid" 2>/dev/null || true
tool_pid=""
echo "$shots/win-main.png"
echo "$shots/win-config.png"
echo "$shots/win-about.png"
[ "$monitor_shot" -gt 0 ] && echo "$shots/$monitor_name"
exit 0
