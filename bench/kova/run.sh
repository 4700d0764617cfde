#!/usr/bin/env bash
# bench/kova/run.sh [--smoke] [compare.py options]: kova monitor beside picocom
# on the same kind of stream (compare.py says what is measured and how).
#
#   bench/kova/run.sh                 300 frames, 60 idle seconds (the figures)
#   bench/kova/run.sh --smoke         200 frames, 3 idle seconds, targets not
#                                     enforced (CI: that it runs, on a busy machine)
#   bench/kova/run.sh --tree DIR ...  an optimised tree already configured
#
# Otherwise builds its own optimised tree (build/kova-bench, or
# $KOVA_BENCH_BUILD). Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${KOVA_BENCH_BUILD:-build/kova-bench}"
configure=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) args+=(--frames 200 --idle 3 --no-targets); shift ;;
    --tree) build="$2"; configure=0; shift 2 ;;
    *) break ;;
  esac
done
if [ "$configure" = 1 ]; then
  cmake --preset release -B "$build" -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_GTK=OFF >/dev/null
fi
cmake --build "$build" --target kova kova-sim >/dev/null
exec python3 bench/kova/compare.py --kova "$build/tools/kova/kova" \
  --sim "$build/tools/kova-sim/kova-sim" "${args[@]}" "$@"
