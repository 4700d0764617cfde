#!/usr/bin/env bash
# wine-session.sh start|stop: one persistent wine server for a whole test run,
# so each Windows test starts in a fraction of a second and ctest is never
# held by wine services that inherited its pipes.
set -euo pipefail
export WINEPREFIX="${KOVA_WINEPREFIX:-${TMPDIR:-/tmp}/kova-wine-$(id -u)}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
here="$(cd "$(dirname "$0")" && pwd)"
case "${1:-}" in
  start)
    "$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ( setsid wineserver -p </dev/null >/dev/null 2>&1 & )
    "$here/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
