#!/usr/bin/env bash
# run.sh [--windows]: installs what is needed, builds, starts the module
# simulator and opens KOVA_Interface connected to it, until the person closes
# the tool. By default the native Linux program (GTK 3); --windows opens
# KOVA_Interface.exe under wine instead. On a machine without a display it runs
# on a virtual one, takes screenshots of the three dialogs, prints their paths
# and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=native
args=()
for a in "$@"; do
  case "$a" in
    --windows) mode=windows ;;
    --native) mode=native ;;
    -h|--help)
      sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    *) args+=("$a") ;;
  esac
done
scripts/install-deps.sh
if [ "$mode" = windows ]; then
  exec scripts/run-windows.sh "${args[@]+"${args[@]}"}"
fi
exec scripts/run-native.sh "${args[@]+"${args[@]}"}"
