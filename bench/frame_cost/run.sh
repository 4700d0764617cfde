#!/usr/bin/env bash
# bench/frame_cost/run.sh [--seconds N] [--period MS] [--monitor] [--smoke]:
# the CPU cost of a frame in the Linux program.
#
# Two simulators send the same short text frames (one every MS milliseconds,
# default 125: 8 frames a second) on two pseudo-terminals: kova-interface reads
# one as COM5, gtk-frame-reference (a plain GTK window that sets two entries
# and turns a small drawn indicator per frame) reads the other. Both run side
# by side on one virtual display (Xvfb, started when there is no DISPLAY);
# after a few seconds of warm-up their CPU time (user + system, from
# /proc/PID/stat) is taken over N seconds (default 60) and printed as seconds
# per minute, with the tool's share of one core and the ratio tool/reference.
#
# --monitor  opens the tool's monitor window (Ctrl+M) before measuring; the
#            reference then draws what the monitor draws too (its --plot: T
#            and RH of the last ten minutes with cairo on a drawing area the
#            size of the monitor's plot, --plot-size WxH, default 830x240; a
#            list of the last 500 frames; five fields set every 250 ms).
# --smoke    a short run for CI (3 s, checks that both programs live and that
#            frames arrived, prints the figures, judges nothing).
#
# Builds what it runs in $KOVA_BUILD_DIR (default build/release, made with the
# release preset when missing). Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"

args=("$@")
seconds=60
period=125
monitor=0
warmup=3
plot_size=830x240
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift ;;
    --period) period="$2"; shift ;;
    --monitor) monitor=1 ;;
    --smoke) seconds=3; warmup=2 ;;
    --plot-size) plot_size="$2"; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "frame_cost: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$seconds$period" in *[!0-9]*) echo "frame_cost: --seconds and --period take whole numbers" >&2; exit 2 ;; esac

if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-display.sh "$0" "${args[@]+"${args[@]}"}"
fi

build="${KOVA_BUILD_DIR:-$root/build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" --target kova-interface kova-sim gtk-frame-reference >/dev/null
app="$build/src/gtk/kova-interface"
sim="$build/tools/kova-sim/kova-sim"
ref="$build/bench/frame_cost/gtk-frame-reference"

work="$(mktemp -d "${TMPDIR:-/tmp}/kova-frame-cost.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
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
export XDG_CONFIG_HOME="$work/config"
export NO_AT_BRIDGE=1  # neither program talks to an accessibility bus
mkdir -p "$KOVA_PORTS_DIR" "$XDG_CONFIG_HOME/kova-interface"
printf '\005' >"$XDG_CONFIG_HOME/kova-interface/KOVAInterface.CFG"  # one byte: the port number

start_sim() {  # start_sim N: a simulator on COMN
  "$sim" --com "$1" --period "$period" --gap 40 --seed 7 </dev/null >"$work/sim$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 200); do
    [ -L "$KOVA_PORTS_DIR/COM$1" ] && return 0
    sleep 0.02
  done
  echo "frame_cost: the simulator made no COM$1" >&2
  cat "$work/sim$1.out" >&2
  exit 1
}
start_sim 5
start_sim 6

"$app" </dev/null >"$work/app.out" 2>&1 &
app_pid=$!
pids+=("$app_pid")
ref_args=()
[ "$monitor" = 1 ] && ref_args=(--plot "$plot_size")
"$ref" "${ref_args[@]+"${ref_args[@]}"}" "$(readlink "$KOVA_PORTS_DIR/COM6")" </dev/null >"$work/ref.out" 2>&1 &
ref_pid=$!
pids+=("$ref_pid")

if [ "$monitor" = 1 ]; then
  main_wid="$(for _ in $(seq 1 200); do xdotool search --onlyvisible --pid "$app_pid" --name '^KOVA Interface$' 2>/dev/null && break; sleep 0.1; done | head -n 1)"
  [ -n "$main_wid" ] || { echo "frame_cost: the main dialog did not appear" >&2; exit 1; }
  # GTK ignores keys sent to a window (XSendEvent): give it the focus (there
  # is no window manager to do so) and type through XTest.
  xdotool windowfocus --sync "$main_wid"
  xdotool key ctrl+m
  mon_wid="$(for _ in $(seq 1 200); do xdotool search --onlyvisible --pid "$app_pid" --name '^Monitor$' 2>/dev/null && break; sleep 0.1; done | head -n 1)"
  [ -n "$mon_wid" ] || { echo "frame_cost: Ctrl+M opened no monitor window" >&2; exit 1; }
fi

sleep "$warmup"

cpu_ticks() {  # utime + stime of a live process, in clock ticks
  [ -r "/proc/$1/stat" ] || { echo "frame_cost: process $1 has gone" >&2; exit 1; }
  # The fields after the command name, which may hold spaces, start at state.
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
app0="$(cpu_ticks "$app_pid")"
ref0="$(cpu_ticks "$ref_pid")"
t0="$(date +%s.%N)"
sleep "$seconds"
app1="$(cpu_ticks "$app_pid")"
ref1="$(cpu_ticks "$ref_pid")"
t1="$(date +%s.%N)"

kill "$ref_pid"
wait "$ref_pid" || true
frames="$(awk '/^frames /{ print $2 }' "$work/ref.out")"
if [ -z "$frames" ] || [ "$frames" -eq 0 ]; then
  echo "frame_cost: the reference program saw no frames" >&2
  cat "$work/ref.out" >&2
  exit 1
fi

hz="$(getconf CLK_TCK)"
awk -v a0="$app0" -v a1="$app1" -v r0="$ref0" -v r1="$ref1" -v t0="$t0" -v t1="$t1" \
    -v hz="$hz" -v period="$period" -v monitor="$monitor" 'BEGIN {
  wall = t1 - t0
  app = (a1 - a0) / hz * 60 / wall
  ref = (r1 - r0) / hz * 60 / wall
  printf "frame cost at %.1f frames/s over %.0f s%s (CPU seconds per minute)\n",
         1000 / period, wall, monitor ? ", monitor open, the reference plotting the same points" : ""
  printf "  kova-interface       %6.3f  (%.2f %% of one core)\n", app, app / 60 * 100
  printf "  gtk-frame-reference  %6.3f  (%.2f %% of one core)\n", ref, ref / 60 * 100
  if (ref > 0) printf "  ratio                %6.2f\n", app / ref
  else print "  ratio                (reference used no measurable time)"
}'
