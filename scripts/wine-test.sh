#!/usr/bin/env bash
# wine-test.sh PROGRAM [ARGS]: CMake's cross-compiling emulator, for the test
# programs that ctest runs under wine (through scripts/wine-run.sh).
#
# Now and then, on a busy machine, wine fails to start a program: it exits
# non-zero within some milliseconds and prints nothing (its own messages are
# off), before the program's main has run. A test program always prints
# before its verdict (Google Test's first line comes from main), so a run
# that ends non-zero with no output at all is a start that failed, never a
# test's result: that is said on standard error, with wine's exit code, and
# the program is started once more. Any other run is passed on as it ended:
# its output and its exit code. The output is kept in files while the
# program runs, so that no wine process it leaves behind holds ctest's pipe.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp "${TMPDIR:-/tmp}/kova-wine-test.XXXXXX")"
err="$out.err"
trap 'rm -f "$out" "$err"' EXIT
# The program runs as a child that a stop request (ctest's at a timeout) is
# passed on to.
run() {
  "$here/wine-run.sh" "$@" >"$out" 2>"$err" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  rc=0
  wait "$child" || rc=$?
  # A signal ends the wait before the child has ended.
  while kill -0 "$child" 2>/dev/null; do wait "$child" && rc=0 || rc=$?; done
  trap - TERM INT HUP
}
run "$@"
if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-test: ${1##*/} did not start (exit $rc, no output); starting it again" >&2
  run "$@"
fi
cat "$out"
cat "$err" >&2
exit "$rc"
