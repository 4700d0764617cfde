#!/usr/bin/env bash
# bench/kova/run.sh [--smoke] [compare.py options]: kova monitor beside picocom
# on the same kind of stream (compare.py says what is measured and how).
#
#   bench/kova/run.sh            300 frames, 60 idle seconds (the figures)
#   bench/kova/run.sh --smoke    200 frames, 3 idle seconds (CI)
#
# Builds its own optimised tree (build/kova-bench, or $KOVA_BENCH_BUILD).
# Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KOVA_BENCH_BUILD:-build/kova-bench}"
args=()
if [ "${1:-}" = "--smoke" ]; then
  shift
  args=(--frames 200 --idle 3)
fi
cmake --preset release -B "$build" -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_GTK=OFF >/dev/null
cmake --build "$build" --target kova kova-sim >/dev/null
exec python3 bench/kova/compare.py --kova "$build/tools/kova/kova" \
  --sim "$build/tools/kova-sim/kova-sim" "${args[@]}" "$@"
