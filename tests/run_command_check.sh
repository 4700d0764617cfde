#!/usr/bin/env bash
# run_command_check.sh DIR PREFIX COMMAND...: runs one of the README's run
# commands the way a headless machine does (no DISPLAY), then checks that it
# left a PNG screenshot of each of the three dialogs in DIR.
set -euo pipefail
dir="$1"; prefix="$2"; shift 2
rm -rf "$dir"
mkdir -p "$dir"
env -u DISPLAY "$@"
status=0
for name in main config about; do
  png="$dir/$prefix-$name.png"
  if [ ! -s "$png" ] || [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "run_command_check: no screenshot $png" >&2
    status=1
  fi
done
exit "$status"
