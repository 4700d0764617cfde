#!/usr/bin/env bash
# e2e-run.sh --sim KOVA-SIM [--sim-arg ARG]... --exe KOVA_INTERFACE.EXE
# DRIVER.exe [ARGS]: the emulator of the end-to-end driver. For a test run it
# starts the module simulator on COM3 of the wine prefix (re-pointing the
# prefix's stable link at the simulator's pseudo-terminal; --sim-arg adds
# options of its own), leaves COM9 without a device, runs the driver under
# wine and stops the simulator by its process id. Listing the tests needs no
# simulator.
# The driver, a Windows program, stops and restarts the simulator through
# files in $KOVA_E2E_WORK: it writes "sim-stop" and waits for "sim-stopped"
# (the simulator ended: its line hung up), or "sim-start" and waits for
# "sim-started" (a new simulator on the same link, its log in sim2.log).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
sim="" exe=""
sim_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim="$2"; shift 2 ;;
    --sim-arg) sim_args+=("$2"); shift 2 ;;
    --exe) exe="$2"; shift 2 ;;
    *) break ;;
  esac
done
for a in "$@"; do
  [ "$a" = "--gtest_list_tests" ] && exec "$root/scripts/wine-run.sh" "$@"
done
if [ ! -x "$sim" ]; then
  echo "e2e-run: the simulator $sim is missing: build the native debug tree first" >&2
  exit 1
fi
[ -f "$exe" ] || { echo "e2e-run: $exe is missing" >&2; exit 1; }
prefix="${KOVA_WINEPREFIX:-${TMPDIR:-/tmp}/kova-wine-$(id -u)}"
links="${KOVA_WINE_LINKS:-$prefix.links}"
mkdir -p "$links" "$prefix.e2e"
work="$(mktemp -d "$prefix.e2e/run.XXXXXX")"
ln -sfn "$work/no-device" "$links/COM9"
sim_pid="" driver_pid=""
start_sim() {  # start_sim LOG OUT SEED
  rm -f "$2"
  "$sim" --link "$links/COM3" --log "$1" --period 250 --seed "$3" ${sim_args[@]+"${sim_args[@]}"} \
    </dev/null >"$2" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 200); do
    [ -e "$links/COM3" ] && [ -s "$2" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$2" >&2; return 1; }
    sleep 0.05
  done
  echo "e2e-run: the simulator published no device" >&2
  return 1
}
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}
trap 'stop_sim; [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null || true' EXIT
start_sim "$work/sim.log" "$work/sim.out" 7 || exit 1
export KOVA_E2E_EXE="$exe" KOVA_E2E_WORK="$work" KOVA_SIM_LOG="$work/sim.log"
"$root/scripts/wine-run.sh" "$@" &
driver_pid=$!
while kill -0 "$driver_pid" 2>/dev/null; do
  if [ -e "$work/sim-stop" ]; then
    rm -f "$work/sim-stop"
    stop_sim
    touch "$work/sim-stopped"
  fi
  if [ -e "$work/sim-start" ]; then
    rm -f "$work/sim-start" "$work/sim-stopped"
    start_sim "$work/sim2.log" "$work/sim2.out" 8 && touch "$work/sim-started"
  fi
  sleep 0.1
done
set +e
wait "$driver_pid"
rc=$?
set -e
driver_pid=""
[ "$rc" -eq 0 ] && rm -rf "$work"
exit "$rc"
