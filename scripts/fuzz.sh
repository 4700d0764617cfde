#!/usr/bin/env bash
# fuzz.sh smoke|long [runs]: builds the fuzz preset and runs every fuzz target
# (KOVA_FUZZ_TARGETS, names separated by blanks, for only those).
# smoke: a short run of each (CI); long: at least 10 million executions each,
# and 10^8 of the frame splitter's target (KOVA_FUZZ_SPLITTER_RUNS for
# another count), run as parallel jobs that share its corpus (KOVA_FUZZ_JOBS,
# half the cores by default); the executions of all jobs are added up.
# The build runs KOVA_JOBS compile jobs, min(nproc, 6) by default: the
# machine is shared.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-smoke}"
case "$mode" in
  smoke) runs="${2:-200000}" ;;
  long) runs="${2:-10000000}" ;;
  *) echo "usage: $0 smoke|long [runs]" >&2; exit 2 ;;
esac
splitter_runs="${KOVA_FUZZ_SPLITTER_RUNS:-100000000}"
jobs="${KOVA_FUZZ_JOBS:-$(( $(nproc) / 2 ))}"
[ "$jobs" -ge 1 ] || jobs=1
build_jobs="${KOVA_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$build_jobs"
shopt -s nullglob
found=0
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  if [ -n "${KOVA_FUZZ_TARGETS:-}" ]; then
    case " $KOVA_FUZZ_TARGETS " in *" $name "*) ;; *) continue ;; esac
  fi
  found=1
  corpus="build/fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("$PWD/fuzz/seeds/$name")
  # The splitter's target stretches runs of a byte past the splitter's limit
  # itself (fuzz_frame_splitter.cpp), so its inputs stay short.
  max_len=4096
  [ "$name" = fuzz_frame_splitter ] && max_len=1024
  if [ "$mode" = long ] && [ "$name" = fuzz_frame_splitter ] && [ -z "${2:-}" ]; then
    per_job=$(( (splitter_runs + jobs - 1) / jobs ))
    logs="build/fuzz/jobs-$name"
    rm -rf "$logs"
    mkdir -p "$logs"
    echo "fuzz: $name, $jobs jobs of $per_job runs"
    start=$(date +%s)
    (cd "$logs" && "$OLDPWD/$f" -jobs="$jobs" -workers="$jobs" -runs="$per_job" -max_len="$max_len" \
      -print_final_stats=1 "$OLDPWD/$corpus" "${seeds[@]}" >/dev/null 2>&1) || {
      tail -n 30 "$logs"/fuzz-*.log
      exit 1
    }
    total=$(cat "$logs"/fuzz-*.log | awk '/stat::number_of_executed_units/ {s += $2} END {print s + 0}')
    seconds=$(( $(date +%s) - start ))
    echo "fuzz: $name, $total executions in ${seconds} s"
    [ "$total" -ge "$splitter_runs" ] || { echo "fuzz: $name ran $total of $splitter_runs" >&2; exit 1; }
    continue
  fi
  echo "fuzz: $name, $runs runs"
  "$f" -runs="$runs" -max_len="$max_len" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
done
[ "$found" = 1 ] || { echo "fuzz: no fuzz targets built" >&2; exit 1; }
