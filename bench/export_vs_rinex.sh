#!/usr/bin/env bash
# `zev export --track` to a GeoPackage next to `zev rinex`, whole process, on the same
# synthesized 24-hour log of 1 s epochs (zevsim, up to 12 satellites above 5 degrees, a features
# scenario): every feature and one track point per epoch against the RINEX 2.11 observation and
# navigation files. The two runs alternate; the medians of wall time and peak memory are printed
# with their ratio.
# Usage: bench/export_vs_rinex.sh [BUILD_DIR (a Release build, default build)] [ROUNDS (default 1)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-1}
work=$build/bench-export
mkdir -p "$work/rinex"

. bench/measure.sh
day_log "$build" "$work/day.ZEV"

: >"$work/export.times"
: >"$work/rinex.times"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev export --track --overwrite --to "$work/day.gpkg" "$work/day.ZEV" \
    >>"$work/export.times"
  measure "$build"/bin/zev rinex --out-dir "$work/rinex" "$work/day.ZEV" >>"$work/rinex.times"
done

read -r export_s export_kb export_cpu < <(medians "$work/export.times")
read -r rinex_s rinex_kb rinex_cpu < <(medians "$work/rinex.times")
printf 'zev export %6.3f s wall  %6.3f s cpu  %7.1f MB peak  (GeoPackage %.1f MB)\n' "$export_s" "$export_cpu" "$(echo "$export_kb / 1024" | bc -l)" "$(echo "$(stat -c %s "$work/day.gpkg") / 1048576" | bc -l)"
printf 'zev rinex  %6.3f s wall  %6.3f s cpu  %7.1f MB peak\n' "$rinex_s" "$rinex_cpu" "$(echo "$rinex_kb / 1024" | bc -l)"
printf 'ratio      %6.2f wall  %6.2f cpu (export / rinex, medians of %d alternating runs)\n' "$(echo "$export_s / $rinex_s" | bc -l)" "$(echo "$export_cpu / $rinex_cpu" | bc -l)" "$rounds"
