#!/usr/bin/env bash
# bench/frame_cost/run.sh [--seconds N] [--rounds R] [--period MS] [--monitor] [--smoke]:
# the CPU cost of a frame in the Linux program.
#
# Two simulators send the same short text frames (one every MS milliseconds,
# default 125: 8 frames a second) on two pseudo-terminals: kova-interface reads
# one as COM5, gtk-frame-reference (a plain GTK window that sets two entries
# and turns a small drawn indicator per frame) reads the other. Both run side
# by side on one virtual display (Xvfb, started when there is no DISPLAY);
# after a few seconds of warm-up their CPU time is taken in R rounds
# (default 5) of N seconds each (default 20), the two programs over the same
# seconds in every round, each round's first reading taken of the tool in odd
# rounds and of the reference in even ones. CPU time is the time on a CPU of
# each thread (/proc/PID/task/*/schedstat, in nanoseconds: clock ticks are too
# coarse for a program that uses 1 % of a core). Printed: each round's seconds
# per minute and ratio tool/reference, then the median ratio with its spread
# (lowest and highest round), which is what a change is judged by, and the
# ratio of the two programs' totals. A round of 20 s holds about 0.2 s of
# either program's CPU time, and rounds still differ by up to a fifth: judge
# by the median of several rounds, and by longer rounds when it is close.
#
# --monitor  opens the tool's monitor window (Ctrl+M) before measuring; the
#            reference then draws what the monitor draws too (its --plot: T
#            and RH of the last ten minutes with cairo on a drawing area the
#            size of the monitor's plot, --plot-size WxH, default 830x240; a
#            list of the last 500 frames; five fields set every 250 ms).
# --smoke    a short run for CI (one round of 3 s, checks that both programs
#            live and that frames arrived, prints the figures, judges nothing).
#
# Builds what it runs in $KOVA_BUILD_DIR (default build/release, made with the
# release preset when missing). Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Compile jobs: KOVA_JOBS, min(nproc, 6) by default (the machine is shared).
build_jobs="${KOVA_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
root="$(pwd)"

args=("$@")
seconds=20
rounds=5
period=125
monitor=0
warmup=3
plot_size=830x240
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift ;;
    --rounds) rounds="$2"; shift ;;
    --period) period="$2"; shift ;;
    --monitor) monitor=1 ;;
    --smoke) seconds=3; rounds=1; warmup=2 ;;
    --plot-size) plot_size="$2"; shift ;;
    -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "frame_cost: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$seconds$period$rounds" in *[!0-9]*) echo "frame_cost: --seconds, --rounds and --period take whole numbers" >&2; exit 2 ;; esac
[ "$rounds" -ge 1 ] || { echo "frame_cost: --rounds takes 1 or more" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-display.sh "$0" "${args[@]+"${args[@]}"}"
fi

build="${KOVA_BUILD_DIR:-$root/build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" -j "$build_jobs" --target kova-interface kova-sim gtk-frame-reference >/dev/null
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

cpu_ns() {  # the time on a CPU of every thread of a live process, in ns
  [ -r "/proc/$1/stat" ] || { echo "frame_cost: process $1 has gone" >&2; exit 1; }
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}
readings="$work/rounds"
: >"$readings"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then
    app0="$(cpu_ns "$app_pid")"; ref0="$(cpu_ns "$ref_pid")"
  else
    ref0="$(cpu_ns "$ref_pid")"; app0="$(cpu_ns "$app_pid")"
  fi
  t0="$(date +%s.%N)"
  sleep "$seconds"
  if [ $((round % 2)) = 1 ]; then
    app1="$(cpu_ns "$app_pid")"; ref1="$(cpu_ns "$ref_pid")"
  else
    ref1="$(cpu_ns "$ref_pid")"; app1="$(cpu_ns "$app_pid")"
  fi
  t1="$(date +%s.%N)"
  echo "$round $app0 $app1 $ref0 $ref1 $t0 $t1" >>"$readings"
done

kill "$ref_pid"
wait "$ref_pid" || true
frames="$(awk '/^frames /{ print $2 }' "$work/ref.out")"
if [ -z "$frames" ] || [ "$frames" -eq 0 ]; then
  echo "frame_cost: the reference program saw no frames" >&2
  cat "$work/ref.out" >&2
  exit 1
fi

awk -v period="$period" -v monitor="$monitor" -v seconds="$seconds" '
{
  wall = $7 - $6
  app[NR] = ($3 - $2) / 1e9 * 60 / wall
  ref[NR] = ($5 - $4) / 1e9 * 60 / wall
  ratio[NR] = ref[NR] > 0 ? app[NR] / ref[NR] : 0
  appSum += app[NR]; refSum += ref[NR]
}
END {
  n = NR
  printf "frame cost at %.1f frames/s, %d rounds of %d s%s (CPU seconds per minute)\n",
         1000 / period, n, seconds, monitor ? ", monitor open, the reference plotting the same points" : ""
  printf "  round  kova-interface  gtk-frame-reference  ratio\n"
  for (i = 1; i <= n; ++i) printf "  %5d  %14.3f  %19.3f  %5.2f\n", i, app[i], ref[i], ratio[i]
  for (i = 1; i <= n; ++i) sorted[i] = ratio[i]
  for (i = 2; i <= n; ++i) {
    v = sorted[i]
    for (j = i - 1; j >= 1 && sorted[j] > v; --j) sorted[j + 1] = sorted[j]
    sorted[j + 1] = v
  }
  median = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  printf "  kova-interface       %6.3f  (%.2f %% of one core, mean of the rounds)\n", appSum / n, appSum / n / 60 * 100
  printf "  gtk-frame-reference  %6.3f  (%.2f %% of one core)\n", refSum / n, refSum / n / 60 * 100
  if (refSum > 0) {
    printf "  ratio                %6.2f median, spread %.2f to %.2f\n", median, sorted[1], sorted[n]
    printf "  ratio of the totals  %6.2f\n", appSum / refSum
  } else print "  ratio                (reference used no measurable time)"
}' "$readings"
