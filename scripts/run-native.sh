#!/usr/bin/env bash
# run-native.sh [--release] [--port N] [--user-config] [--out DIR] [--monitor-shot S]
#               [--dpi D] [-- SIM-OPTIONS...]:
# builds the native tree as needed, starts the module simulator (kova-sim) on a
# pseudo-terminal linked as COM<N> (default 7) in a private ports folder, and
# opens kova-interface connected to it, until the person closes the tool; both
# are then stopped by their process ids and the private folders removed.
#
# The program finds the port through KOVA_PORTS_DIR and a KOVAInterface.CFG
# holding N in a private XDG_CONFIG_HOME (--user-config: the user's own
# configuration folder is used instead, and its file is set to N).
#
# Without a display (no DISPLAY) it runs on a virtual one: a few seconds of
# frames, then the configuration dialog and the About box are opened in turn
# through the accessibility interface and real pointer clicks, a screenshot
# of each of the three windows is taken into DIR (default <build>/screenshots),
# the paths are printed and the script exits 0. With --monitor-shot S it then
# waits until S seconds of frames have arrived, opens the monitor window
# (Ctrl+M) and takes its picture too (gtk-monitor.png). --dpi D (default 96)
# sets the fonts' resolution (GDK_DPI_SCALE D/96) on a screen as much larger;
# the monitor's picture is then gtk-monitor-D.png.
#
# KOVA_BUILD_DIR overrides the build folder (default build/debug or
# build/release, made with the preset of that name).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

preset=debug
port=7
user_config=0
out=""
monitor_shot=0
dpi=96
sim_extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --release) preset=release ;;
    --debug) preset=debug ;;
    --port) port="$2"; shift ;;
    --user-config) user_config=1 ;;
    --out) out="$2"; shift ;;
    --monitor-shot) monitor_shot="$2"; shift ;;
    --dpi) dpi="$2"; shift ;;
    --) shift; sim_extra=("$@"); break ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-native: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$port" in
  ''|*[!0-9]*) echo "run-native: --port takes a number 1 to 254" >&2; exit 2 ;;
esac
case "$monitor_shot" in
  ''|*[!0-9]*) echo "run-native: --monitor-shot takes whole seconds" >&2; exit 2 ;;
esac
case "$dpi" in
  ''|*[!0-9]*) echo "run-native: --dpi takes a whole number (96, 144, 192)" >&2; exit 2 ;;
esac
if [ "$port" -lt 1 ] || [ "$port" -gt 254 ]; then
  echo "run-native: --port takes a number 1 to 254" >&2; exit 2
fi

# Without a display: re-run on a virtual one (Xvfb and a D-Bus session).
if [ -z "${DISPLAY:-}" ] && [ -z "${KOVA_RUN_NATIVE_HEADLESS:-}" ]; then
  export KOVA_RUN_NATIVE_HEADLESS=1
  export KOVA_XVFB_SCREEN="$((1280 * dpi / 96))x$((1024 * dpi / 96))x24"
  exec scripts/with-display.sh "$0" --"$preset" --port "$port" --dpi "$dpi" \
    ${out:+--out "$out"} --monitor-shot "$monitor_shot" $([ "$user_config" = 1 ] && echo --user-config) -- "${sim_extra[@]+"${sim_extra[@]}"}"
fi
if [ "$dpi" != 96 ]; then
  GDK_DPI_SCALE="$(awk -v d="$dpi" 'BEGIN { printf "%.4f", d / 96 }')"
  export GDK_DPI_SCALE
fi
headless="${KOVA_RUN_NATIVE_HEADLESS:-}"

build="${KOVA_BUILD_DIR:-$root/build/$preset}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake --preset "$preset" -B "$build" >/dev/null
fi
# kova too: the README goes on with it right after this script.
cmake --build "$build" --target kova-interface kova-sim kova >/dev/null
app="$build/src/gtk/kova-interface"
sim="$build/tools/kova-sim/kova-sim"

work="$(mktemp -d "${TMPDIR:-/tmp}/kova-native.XXXXXX")"
sim_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $sim_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

export KOVA_PORTS_DIR="$work/ports"
mkdir -p "$KOVA_PORTS_DIR"
if [ "$user_config" = 0 ]; then
  export XDG_CONFIG_HOME="$work/config"
fi
cfg_dir="${XDG_CONFIG_HOME:-$HOME/.config}/kova-interface"
mkdir -p "$cfg_dir"
# The configuration file is one byte, the port number.
printf "\\$(printf '%03o' "$port")" > "$cfg_dir/KOVAInterface.CFG"

[ ${#sim_extra[@]} -gt 0 ] || sim_extra=(--period 500)
"$sim" --com "$port" "${sim_extra[@]}" </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -e "$KOVA_PORTS_DIR/COM$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.out" >&2; exit 1; }
  sleep 0.05
done
[ -e "$KOVA_PORTS_DIR/COM$port" ] || { echo "run-native: the simulator made no COM$port" >&2; exit 1; }
echo "run-native: simulator on COM$port ($(readlink "$KOVA_PORTS_DIR/COM$port"))"

if [ -z "$headless" ]; then
  "$app" </dev/null &
  app_pid=$!
  wait "$app_pid" || true
  app_pid=""
  exit 0
fi

# Headless: drive the windows from outside and take their pictures.
out="${out:-$build/screenshots}"
mkdir -p "$out"
case "$out" in /*) ;; *) out="$root/$out" ;; esac
export GTK_MODULES=gail:atk-bridge
unset NO_AT_BRIDGE
"$app" </dev/null >"$work/app.out" 2>&1 &
app_pid=$!
monitor_name=gtk-monitor.png
[ "$dpi" != 96 ] && monitor_name="gtk-monitor-$dpi.png"
/usr/bin/python3 - "$app_pid" "$out" "$root/tests/gtk/e2e" "$monitor_shot" "$monitor_name" <<'EOF'
import subprocess, sys, time
started = time.monotonic()
pid, out, lib, monitor_shot = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
monitor_name = sys.argv[5]
sys.path.insert(0, lib)
import pyatspi
import kova_e2e as k
from types import SimpleNamespace
session = SimpleNamespace(app=SimpleNamespace(pid=pid))  # what the driver's key helper needs

def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None

def shot(caption, name):
    wid = k.wait_for("window " + caption, lambda: k.x_window(caption, pid))
    path = "%s/%s" % (out, name)
    subprocess.run(["import", "-window", wid, path], check=True, timeout=30)
    print(path)

tree = k.wait_for("kova-interface on the accessibility bus", find_app, timeout=30)
main = k.wait_for("the main dialog", lambda: k.find_window(tree, "KOVA Interface"))
parsed = k.wait_for("the parsed pane", lambda: k.find(main, "Parsed", pyatspi.ROLE_TEXT))
k.wait_for("frames", lambda: k.text_of(parsed) != "", timeout=20)
time.sleep(3)  # a few seconds of frames, so that the indicator has turned
shot("KOVA Interface", "gtk-main.png")

k.pointer_click(k.find(main, "Configuration", pyatspi.ROLE_PUSH_BUTTON))
k.wait_for("the configuration dialog", lambda: k.find_window(tree, "Configuration"))
time.sleep(0.5)
shot("Configuration", "gtk-config.png")
k.press_key(session, "Configuration", "Escape")
k.wait_for("the configuration dialog closed", lambda: k.find_window(tree, "Configuration") is None)

ok = k.find(main, "OK", pyatspi.ROLE_PUSH_BUTTON)
conf = k.find(main, "Configuration", pyatspi.ROLE_PUSH_BUTTON)
(x1, y1), (x2, _) = k.centre(conf), k.centre(ok)
k.move_pointer((x1 + x2) // 2, y1)
k.xdotool("click", 3)
item = k.wait_for("the About item",
                  lambda: k.find(tree, "About KOVA_Interface...", pyatspi.ROLE_MENU_ITEM, showing=True))
k.pointer_click(item)
about = k.wait_for("the About box", lambda: k.find_window(tree, "About KOVA_Interface"))
time.sleep(0.5)
shot("About KOVA_Interface", "gtk-about.png")
k.pointer_click(k.find(about, "OK", pyatspi.ROLE_PUSH_BUTTON))
k.wait_for("the About box closed", lambda: k.find_window(tree, "About KOVA_Interface") is None)
if monitor_shot > 0:
    # The monitor counts from the start, so its window may open last.
    time.sleep(max(0.0, monitor_shot - (time.monotonic() - started)))
    k.press_key(session, "KOVA Interface", "ctrl+m")
    k.wait_for("the monitor window", lambda: k.find_window(tree, "Monitor"))
    time.sleep(1.0)
    shot("Monitor", monitor_name)
k.press_key(session, "KOVA Interface", "Escape")
EOF
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
exit 0
