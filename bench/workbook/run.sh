#!/usr/bin/env bash
# bench/workbook/run.sh [--tree DIR] [FRAMES...]: kova convert on generated
# recordings (bench/recording/day_recording.h: 10 frames a second, damaged
# frames and unreadable runs among them), in CSV and JSON lines; prints for
# each the recording's size, the time, the peak resident memory and the
# sheets written. Default: a day (864,000 frames; target at most 30 s) and
# 1,200,000 frames (past one sheet: two frames sheets, the chart over both).
#
# Builds its own optimised tree (build/workbook-bench, or $KOVA_BENCH_BUILD)
# unless --tree names one. Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KOVA_BENCH_BUILD:-build/workbook-bench}"
configure=1
if [ "${1:-}" = "--tree" ]; then build="$2"; configure=0; shift 2; fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(864000 1200000)
if [ "$configure" = 1 ]; then
  cmake --preset release -B "$build" -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_GTK=OFF >/dev/null
fi
cmake --build "$build" --target kova make_recording >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for frames in "${counts[@]}"; do
  for format in csv jsonl; do
    rec="$work/rec-$frames.$format"
    "$build/bench/recording/make_recording" "$rec" "$format" "$frames"
    python3 - "$build/tools/kova/kova" "$rec" "$work/out-$frames-$format.xlsx" "$frames" "$format" <<'PY'
import os, resource, subprocess, sys, time
kova, rec, out, frames, fmt = sys.argv[1:]
start = time.monotonic()
p = subprocess.run([kova, "convert", rec, out], capture_output=True, text=True)
elapsed = time.monotonic() - start
rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
if p.returncode != 0:
    sys.exit("kova convert failed: " + p.stderr)
print("%9s frames %-5s  %6.1f MB  ->  %6.1f MB xlsx  %6.2f s  peak RSS %5.1f MB  %s" % (
    frames, fmt, os.path.getsize(rec) / 1e6, os.path.getsize(out) / 1e6, elapsed, rss,
    p.stdout.split(": ", 1)[1].split(" (")[0]))
PY
    rm -f "$rec" "$work/out-$frames-$format.xlsx"
  done
done
