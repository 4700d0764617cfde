#!/usr/bin/env bash
# with-display.sh CMD...: runs CMD on a private virtual X display (Xvfb) inside
# its own D-Bus session, so GUI tests and accessibility drivers work on a
# headless machine. Xvfb is stopped by its process id afterwards.
# KOVA_XVFB_SCREEN sets the screen (default 1280x1024x24).
set -euo pipefail
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kova-xdg.XXXXXX")}"
chmod 700 "$XDG_RUNTIME_DIR"
# Xvfb picks a free display itself and writes its number once it is ready,
# so parallel runs never share or race for one.
dfile="$(mktemp "${TMPDIR:-/tmp}/kova-display.XXXXXX")"
Xvfb -displayfd 5 -screen 0 "${KOVA_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 5>"$dfile" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$dfile"' EXIT
display=""
for _ in $(seq 1 200); do
  if [ -s "$dfile" ]; then display=":$(tr -d '[:space:]' <"$dfile")"; break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$display" ] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY="$display"
if command -v dbus-run-session >/dev/null 2>&1; then
  dbus-run-session -- "$@"
else
  "$@"
fi
