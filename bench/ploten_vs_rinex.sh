#!/usr/bin/env bash
# `zev ploten` next to `zev rinex`, whole process, on the same synthesized 24-hour log of 1 s
# epochs (zevsim, up to 12 satellites above 5 degrees, a features scenario): the project (.GPS,
# .OBS, .ORB, .POS, .TAG) against the RINEX 2.11 observation and navigation files. The two runs
# alternate; the medians of wall time and peak memory are printed with their ratio.
# Usage: bench/ploten_vs_rinex.sh [BUILD_DIR (a Release build, default build)] [ROUNDS (default 5)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
work=$build/bench-ploten
mkdir -p "$work/ploten" "$work/rinex"

. bench/measure.sh
day_log "$build" "$work/day.ZEV"

: >"$work/ploten.times"
: >"$work/rinex.times"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev ploten --out-dir "$work/ploten" "$work/day.ZEV" >>"$work/ploten.times"
  measure "$build"/bin/zev rinex --out-dir "$work/rinex" "$work/day.ZEV" >>"$work/rinex.times"
done

read -r ploten_s ploten_kb ploten_cpu < <(medians "$work/ploten.times")
read -r rinex_s rinex_kb rinex_cpu < <(medians "$work/rinex.times")
log_mb=$(echo "$(stat -c %s "$work/day.ZEV") / 1048576" | bc -l)
printf 'zev ploten %6.3f s wall  %6.3f s cpu  %7.1f MB peak  (log %.1f MB)\n' "$ploten_s" "$ploten_cpu" "$(echo "$ploten_kb / 1024" | bc -l)" "$log_mb"
printf 'zev rinex  %6.3f s wall  %6.3f s cpu  %7.1f MB peak\n' "$rinex_s" "$rinex_cpu" "$(echo "$rinex_kb / 1024" | bc -l)"
printf 'ratio      %6.2f wall  %6.2f cpu (ploten / rinex, medians of %d alternating runs)\n' "$(echo "$ploten_s / $rinex_s" | bc -l)" "$(echo "$ploten_cpu / $rinex_cpu" | bc -l)" "$rounds"
