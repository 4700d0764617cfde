#!/usr/bin/env bash
# The one test command: installs what is needed, builds every tree (native
# debug, native ASan/UBSan, native optimised, Windows cross build) and runs
# every test; the Windows tests run under wine and the GUI tests on a virtual
# display. The Windows tree's first configure builds libmosquitto and OpenSSL
# for mingw into build/win-deps (scripts/win-deps.sh); later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/install-deps.sh

jobs="$(nproc)"

echo "== native debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
scripts/with-display.sh ctest --preset debug -j "$jobs"

echo "== native ASan/UBSan build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" --label-exclude gui

echo "== native optimised build, its tests and a benchmark smoke run"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" --label-exclude gui
build/release/bench/protocol/protocol_bench --benchmark_min_time=0.001 >/dev/null
build/release/bench/stream/stream_bench --benchmark_min_time=0.001 >/dev/null
bench/frame_cost/run.sh --smoke
bench/frame_cost/run.sh --smoke --monitor --period 100
bench/kova/run.sh --smoke --tree build/release
build/release/bench/monitor/monitor_bench --benchmark_min_time=0.001 >/dev/null
build/release/bench/recording/recording_bench --benchmark_min_time=0.001 >/dev/null
bench/workbook/run.sh --tree build/release 36000 >/dev/null
bench/publish/run.sh build/release 1 >/dev/null

echo "== fuzz smoke run"
scripts/fuzz.sh smoke

echo "== Windows cross build and tests under wine"
windows_start=$SECONDS
export KOVA_WINEPREFIX="$root/build/windows/wineprefix"
export KOVA_WINE_LINKS="$KOVA_WINEPREFIX.links"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# The session starts on the tests' display, where it opens the desktop that
# every Windows test then shares.
export KOVA_WINE_DESKTOP_HOLDER="$root/build/windows/bin/kova-uia.exe"
trap 'scripts/wine-session.sh stop' EXIT
scripts/with-display.sh bash -c \
  'scripts/wine-session.sh start && ctest --preset windows -j "$1"' windows-tests "$jobs"
scripts/wine-session.sh stop
trap - EXIT
echo "== Windows part: $((SECONDS - windows_start)) s (libraries for mingw, build, tests)"
echo "== all tests passed"
