#!/usr/bin/env bash
# bench/latency/run.sh [frames] [idle-seconds]: the receive latency benchmark.
#
# 1. kova-sim sends `frames` (default 250) short text data frames over a pty;
#    kova-latency-probe opens the port through the real channel, ticks the
#    receive poller every 10 ms and logs when each parsed text is set. The
#    latency of a frame is the time from the simulator's last byte (its --log
#    timestamp) to the parsed text, both CLOCK_MONOTONIC; the median and the
#    99th percentile are printed.
# 2. The CPU time of `idle-seconds` (default 60) of ticking on an open port
#    with no traffic (getrusage of the probe).
#
# Builds its own optimised tree (build/latency-release, or $KOVA_LATENCY_BUILD).
# Not part of ctest: it measures time.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Compile jobs: KOVA_JOBS, min(nproc, 6) by default (the machine is shared).
build_jobs="${KOVA_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
frames="${1:-250}"
idle="${2:-60}"
build="${KOVA_LATENCY_BUILD:-build/latency-release}"

cmake --preset release -B "$build" -DKOVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$build_jobs" --target kova-sim kova-latency-probe >/dev/null
sim="$build/tools/kova-sim/kova-sim"
probe="$build/tools/kova-sim/latency/kova-latency-probe"

work="$(mktemp -d /tmp/kova-latency-XXXXXX)"
export KOVA_PORTS_DIR="$work/ports"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_sim() {
  "$sim" --com 9 --log "$work/sim.jsonl" --seed 3 "$@" >"$work/sim.out" &
  sim_pid=$!
  for _ in $(seq 1 500); do
    [ -L "$KOVA_PORTS_DIR/COM9" ] && return 0
    sleep 0.01
  done
  echo "kova-sim did not publish COM9" >&2
  exit 1
}
stop_sim() {
  kill "$sim_pid"
  wait "$sim_pid" || true
  sim_pid=""
}

# A period that is no multiple of the tick samples every phase of the tick.
echo "== latency over $frames frames (period 73 ms, gap 50 ms, tick 10 ms)"
start_sim --period 73 --gap 50 --start-mode 0
"$probe" --com 9 --texts "$frames" --out "$work/probe.jsonl" --limit-s $((frames / 5 + 60))
stop_sim
python3 - "$work/sim.jsonl" "$work/probe.jsonl" <<'EOF'
import json, re, sys
sent = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
sent = [s for s in sent if s["dir"] == "tx" and s["kind"] == "data"]
texts = [json.loads(l) for l in open(sys.argv[2]) if l.strip()]
lat, mismatch = [], 0
j = 0
for t in texts:
    # The frame behind a text is the last one sent before it was shown.
    while j + 1 < len(sent) and sent[j + 1]["t_us"] <= t["t_us"]:
        j += 1
    s = sent[j]
    m = re.search(r"T=(-?[\d.]+) RH=([\d.]+)", s["what"])
    p = re.search(r"T=(-?[\d.]+)[^,]*, RH=([\d.]+)", t["parsed"])
    if not (m and p and m.groups() == p.groups()):
        mismatch += 1
    lat.append((t["t_us"] - s["t_us"]) / 1000.0)
lat.sort()
n = len(lat)
if n == 0:
    sys.exit("no parsed texts")
def pct(q):
    return lat[min(n - 1, max(0, -(-q * n // 100) - 1))]
median = lat[n // 2] if n % 2 else (lat[n // 2 - 1] + lat[n // 2]) / 2
print(f"frames parsed: {n}, value mismatches: {mismatch}")
print(f"latency ms: median {median:.2f}, p99 {pct(99):.2f}, min {lat[0]:.2f}, max {lat[-1]:.2f}")
EOF

echo "== CPU time of $idle s of idle ticking (no traffic)"
start_sim --period 0
"$probe" --com 9 --idle "$idle"
stop_sim
