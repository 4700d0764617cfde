#!/usr/bin/env bash
# fuzz.sh smoke|long [runs]: builds the fuzz preset and runs every fuzz target.
# smoke: a short run of each (CI); long: at least 10 million executions each.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-smoke}"
case "$mode" in
  smoke) runs="${2:-200000}" ;;
  long) runs="${2:-10000000}" ;;
  *) echo "usage: $0 smoke|long [runs]" >&2; exit 2 ;;
esac
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
found=0
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  found=1
  name="$(basename "$f")"
  corpus="build/fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzz: $name, $runs runs"
  "$f" -runs="$runs" -max_len=4096 -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
done
[ "$found" = 1 ] || { echo "fuzz: no fuzz targets built" >&2; exit 1; }
