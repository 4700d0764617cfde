#!/usr/bin/env bash
# e2e-run.sh --sim KOVA-SIM --exe KOVA_INTERFACE.EXE DRIVER.exe [ARGS]: the
# emulator of the end-to-end driver. For a test run it starts the module
# simulator on COM3 of the wine prefix (re-pointing the prefix's stable link
# at the simulator's pseudo-terminal), leaves COM9 without a device, runs the
# driver under wine and stops the simulator by its process id. Listing the
# tests needs no simulator.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
sim="" exe=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim="$2"; shift 2 ;;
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
"$sim" --link "$links/COM3" --log "$work/sim.log" --period 250 --seed 7 \
  </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -e "$links/COM3" ] && [ -s "$work/sim.out" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.out" >&2; exit 1; }
  sleep 0.05
done
[ -e "$links/COM3" ] || { echo "e2e-run: the simulator published no device" >&2; exit 1; }
export KOVA_E2E_EXE="$exe" KOVA_E2E_WORK="$work" KOVA_SIM_LOG="$work/sim.log"
set +e
"$root/scripts/wine-run.sh" "$@"
rc=$?
set -e
[ "$rc" -eq 0 ] && rm -rf "$work"
exit "$rc"
