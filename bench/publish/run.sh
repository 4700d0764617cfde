#!/usr/bin/env bash
# Throughput and memory of `kova publish`: kova-sim sends data frames as fast
# as it can (--period 1 --gap 0) on its own pty, kova publishes them to a local
# mosquitto (own config, a free port), and mosquitto_sub counts what arrives.
# Prints readings per second sent by the simulator and received by the
# subscriber, for QoS 1 and QoS 0, and kova's resident memory (VmRSS at the
# end, VmHWM its peak). The simulator's own ceiling is about a frame per
# millisecond; a third run, ten binary data frames in each write (--burst),
# shows how far kova goes beyond it.
#
#   bench/publish/run.sh [BUILD_DIR] [SECONDS]     (default build/release, 10)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/release}
SECONDS_PER_RUN=${2:-10}
KOVA=$BUILD/tools/kova/kova
SIM=$BUILD/tools/kova-sim/kova-sim
for f in "$KOVA" "$SIM"; do [ -x "$f" ] || { echo "missing $f (build $BUILD first)" >&2; exit 1; }; done
command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null || { echo "needs mosquitto and mosquitto-clients" >&2; exit 1; }

TMP=$(mktemp -d /tmp/kova-publish-bench-XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$TMP/mosquitto.conf" <<CONF
user $(id -un)
listener $PORT 127.0.0.1
allow_anonymous true
max_queued_messages 1000000
CONF
mosquitto -c "$TMP/mosquitto.conf" >/dev/null 2>&1 & PIDS+=($!)
for _ in $(seq 100); do (echo > /dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.05; done

stop() {  # stop PID: ends it if it still runs and reaps it either way
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

wait_for() {  # wait_for FILE TEXT: until TEXT is in FILE, at most 5 s
  for _ in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "timed out waiting for '$2' in $1" >&2; return 1
}

run() {  # run QOS [FRAMES_PER_WRITE]: long text frames, or that many binary frames per write
  local qos=$1 per=${2:-1} id=bench$1 what="data" simargs=(--start-mode 1)
  if [ "$per" -gt 1 ]; then
    what="burst"; simargs=(--start-mode 2 --burst $((24 * per)))  # binary data frames: 24 bytes
  fi
  "$SIM" --link "$TMP/COM3" --period 1 --gap 0 "${simargs[@]}" --seed 1 --log "$TMP/sim$qos.jsonl" >"$TMP/sim.out" 2>&1 & local sim=$!
  PIDS+=($sim)
  wait_for "$TMP/sim.out" "kova-sim: link"
  mosquitto_sub -h 127.0.0.1 -p "$PORT" -q 1 -t "kova/$id/state" >"$TMP/sub$qos.txt" 2>/dev/null & local sub=$!
  PIDS+=($sub)
  sleep 0.3
  "$KOVA" publish --port "$TMP/COM3" --broker "mqtt://127.0.0.1:$PORT" --id "$id" --qos "$qos" \
    --queue 1000000 2>"$TMP/kova$qos.err" & local kova=$!
  PIDS+=($kova)
  wait_for "$TMP/kova$qos.err" "connected"
  local sent0 got0 t0 sent1 got1 t1 cpu0 cpu1
  cpu0=$(awk '{print $14 + $15}' /proc/$kova/stat)
  sent0=$(( $(grep -c "\"dir\":\"tx\",\"kind\":\"$what\"" "$TMP/sim$qos.jsonl" || true) * per ))
  got0=$(wc -l <"$TMP/sub$qos.txt"); t0=$(date +%s.%N)
  sleep "$SECONDS_PER_RUN"
  sent1=$(( $(grep -c "\"dir\":\"tx\",\"kind\":\"$what\"" "$TMP/sim$qos.jsonl" || true) * per ))
  got1=$(wc -l <"$TMP/sub$qos.txt"); t1=$(date +%s.%N)
  cpu1=$(awk '{print $14 + $15}' /proc/$kova/stat)
  local rss hwm
  rss=$(awk '/VmRSS/ {print $2}' /proc/$kova/status)
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$kova/status)
  # kova first, while its port is still there; each only if it still runs
  # (one that ended on its own has already been waited for by nobody else).
  stop "$kova"; stop "$sim"; stop "$sub"
  python3 - "$qos" "$per" "$sent0" "$sent1" "$got0" "$got1" "$t0" "$t1" "$rss" "$hwm" "$cpu0" "$cpu1" "$(getconf CLK_TCK)" <<'PY'
import sys
qos, frames, s0, s1, g0, g1, t0, t1, rss, hwm, c0, c1, tck = sys.argv[1:]
dt = float(t1) - float(t0)
got = int(g1) - int(g0)
cpu = (int(c1) - int(c0)) / int(tck)
per = cpu / got * 1e6 if got else float("nan")
how = f", {frames} frames a write" if int(frames) > 1 else ""
print(f"QoS {qos}{how}: simulator sent {(int(s1)-int(s0))/dt:6.0f} readings/s, subscriber received "
      f"{got/dt:6.0f} readings/s over {dt:.1f} s; kova CPU {100*cpu/dt:.1f} % of a core "
      f"({per:.0f} us per reading); RSS {int(rss)/1024:.1f} MB (peak {int(hwm)/1024:.1f} MB)")
PY
}

echo "kova publish throughput ($(nproc) cores, $(uname -r)):"
run 1
run 0
run 1 10
