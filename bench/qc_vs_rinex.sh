#!/usr/bin/env bash
# `zev qc` next to `zev rinex`, whole process, on the same synthesized 24-hour log of 1 s epochs
# (zevsim, up to 12 satellites above 5 degrees, a features scenario; bench/measure.sh's day_log):
# the text summary and the HTML report with its plots against the RINEX 2.11 observation and
# navigation files. The runs alternate; the medians of wall time, CPU time and peak memory are
# printed with their ratio (target: at most 2).
# Usage: bench/qc_vs_rinex.sh [BUILD_DIR (a Release build, default build)] [ROUNDS (default 1)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-1}
work=$build/bench-qc
mkdir -p "$work/rinex"

. bench/measure.sh
day_log "$build" "$work/day.ZEV"

: >"$work/qc.times"
: >"$work/rinex.times"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev qc --html "$work/day.html" "$work/day.ZEV" >>"$work/qc.times"
  measure "$build"/bin/zev rinex --out-dir "$work/rinex" "$work/day.ZEV" >>"$work/rinex.times"
done

read -r qc_s qc_kb qc_cpu <<<"$(medians "$work/qc.times")"
read -r rinex_s rinex_kb rinex_cpu <<<"$(medians "$work/rinex.times")"
log_mb=$(echo "$(stat -c %s "$work/day.ZEV") / 1048576" | bc -l)
printf 'zev qc     %6.3f s wall  %6.3f s cpu  %7.1f MB peak  (log %.1f MB, report %.1f MB)\n' "$qc_s" "$qc_cpu" "$(echo "$qc_kb / 1024" | bc -l)" "$log_mb" "$(echo "$(stat -c %s "$work/day.html") / 1048576" | bc -l)"
printf 'zev rinex  %6.3f s wall  %6.3f s cpu  %7.1f MB peak\n' "$rinex_s" "$rinex_cpu" "$(echo "$rinex_kb / 1024" | bc -l)"
printf 'ratio      %6.2f wall  %6.2f cpu (qc / rinex, medians of %d alternating runs)\n' "$(echo "$qc_s / $rinex_s" | bc -l)" "$(echo "$qc_cpu / $rinex_cpu" | bc -l)" "$rounds"
