#!/usr/bin/env bash
# with-display.sh CMD...: runs CMD on a private virtual X display (Xvfb) inside
# its own D-Bus session, so GUI tests and accessibility drivers work on a
# headless machine. Xvfb is stopped by its process id afterwards.
set -euo pipefail
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kova-xdg.XXXXXX")}"
chmod 700 "$XDG_RUNTIME_DIR"
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "with-display: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.05
done
export DISPLAY="$display"
if command -v dbus-run-session >/dev/null 2>&1 && [ -z "${KOVA_NO_DBUS:-}" ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
