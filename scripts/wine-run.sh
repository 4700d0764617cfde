#!/usr/bin/env bash
# Runs a Windows program under wine for the tests: a private prefix (never the
# user's), crashes that exit non-zero, no Mono/Gecko installer dialogs.
set -euo pipefail
export WINEPREFIX="${KOVA_WINEPREFIX:-${TMPDIR:-/tmp}/kova-wine-$(id -u)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One creator at a time when tests start in parallel.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  flock -u 9
fi
exec wine "$@"
