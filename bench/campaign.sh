#!/usr/bin/env bash
# A campaign on every core: `zev rinex` on 16 synthesized one-hour logs of 1 s epochs, one log at a
# time (-j 1) against one per core (-j $(nproc)), whole processes, alternating, hot cache; and the
# first 4 of the logs on every core, to show that peak memory follows the threads, not the logs.
# Prints the medians, the throughput against the target (0.85 x cores x the one-at-a-time rate)
# and the load average before and after.
# The outputs replace those of the round before, so each round also frees the previous files'
# blocks; on a file system mounted with online discard that waits on the disk (see the mount
# options printed). OUT_DIR on a tmpfs (/dev/shm) leaves the disk out.
# Usage: bench/campaign.sh [BUILD_DIR (a Release build, default build)] [ROUNDS (default 5)]
#                          [OUT_DIR (default BUILD_DIR/bench-campaign/out)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
work=$build/bench-campaign
out=${3:-$work/out}
cores=$(nproc)
mkdir -p "$work/logs" "$out"

logs=()
for ((k = 1; k <= 16; k++)); do
  log=$work/logs/HOUR$(printf %02d "$k").ZEV
  [ -f "$log" ] || "$build"/bin/zevsim log --duration 1h --seed "$k" --elevation-mask 5 "$log" >/dev/null
  logs+=("$log")
done

. bench/measure.sh

echo "outputs in $out: $(findmnt -n -o FSTYPE,OPTIONS --target "$out" | tail -n 1)"
echo "load before: $(uptime)"
: >"$work/serial.times"
: >"$work/parallel.times"
: >"$work/four.times"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev rinex -j 1 --out-dir "$out" "${logs[@]}" >>"$work/serial.times"
  measure "$build"/bin/zev rinex -j "$cores" --out-dir "$out" "${logs[@]}" >>"$work/parallel.times"
  measure "$build"/bin/zev rinex -j "$cores" --out-dir "$out" "${logs[@]:0:4}" >>"$work/four.times"
done
echo "load after:  $(uptime)"

column() { cut -d' ' -f"$2" "$work/$1.times" | median; }
serial_s=$(column serial 1)
parallel_s=$(column parallel 1)
log_mb=$(du -cm "${logs[@]}" | tail -1 | cut -f1)
printf '16 logs (%s MB), -j 1:  %6.3f s wall  %6.3f s cpu  %6.1f MB peak\n' "$log_mb" "$serial_s" \
  "$(column serial 3)" "$(echo "$(column serial 2) / 1024" | bc -l)"
printf '16 logs, -j %d:         %6.3f s wall  %6.3f s cpu  %6.1f MB peak\n' "$cores" "$parallel_s" \
  "$(column parallel 3)" "$(echo "$(column parallel 2) / 1024" | bc -l)"
printf ' 4 logs, -j %d:         %6.3f s wall  %6.3f s cpu  %6.1f MB peak\n' "$cores" \
  "$(column four 1)" "$(column four 3)" "$(echo "$(column four 2) / 1024" | bc -l)"
printf 'throughput %.1f logs/s against %.1f: %.2f x cores x the one-at-a-time rate (target 0.85)\n' \
  "$(echo "16 / $parallel_s" | bc -l)" "$(echo "16 / $serial_s" | bc -l)" \
  "$(echo "$serial_s / ($parallel_s * $cores)" | bc -l)"
echo "(medians of $rounds alternating rounds)"
