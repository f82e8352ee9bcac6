#!/usr/bin/env bash
# `zev rinex` against RTKLIB's convbin, whole process, side by side: our conversion of a
# synthesized 24-hour log of 1 s epochs (zevsim, up to 12 satellites above 5 degrees: 10.1 per
# epoch on average, as many as the peer's 9.9) and convbin's conversion
# of a binary receiver log of the same length and satellite count (../shared/bench/peerlog.py),
# both to RINEX 2.11 observation and navigation files. The two runs alternate; the medians of
# wall time and peak memory are printed with their ratio.
# Usage: bench/rinex_vs_convbin.sh [BUILD_DIR (a Release build, default build)] [ROUNDS (default 7)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-7}
peerlog=${PEERLOG:-../shared/bench/peerlog.py}
work=$build/bench-rinex
mkdir -p "$work/out"

[ -f "$work/day.ZEV" ] ||
  "$build"/bin/zevsim log --duration 24h --seed 5 --elevation-mask 5 --id-check sum \
    "$work/day.ZEV" >/dev/null
[ -f "$work/peer24h.ubx" ] ||
  (cd "$work" && python3 "$OLDPWD/$peerlog" --epochs 86400 --base peer24h --ubx >/dev/null)

. bench/measure.sh

: >"$work/ours"
: >"$work/peer"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev rinex --out-dir "$work/out" "$work/day.ZEV" >>"$work/ours"
  measure convbin -r ubx -v 2.11 -od -f 1 -o "$work/out/peer24h.obs" -n "$work/out/peer24h.nav" \
    "$work/peer24h.ubx" >>"$work/peer"
done

ours_s=$(cut -d' ' -f1 "$work/ours" | median)
ours_kb=$(cut -d' ' -f2 "$work/ours" | median)
peer_s=$(cut -d' ' -f1 "$work/peer" | median)
peer_kb=$(cut -d' ' -f2 "$work/peer" | median)
log_mb=$(echo "$(stat -c %s "$work/day.ZEV") / 1048576" | bc -l)
printf 'zev rinex  %6.3f s  %7.1f MB peak  (log %.1f MB)\n' "$ours_s" "$(echo "$ours_kb / 1024" | bc -l)" "$log_mb"
printf 'convbin    %6.3f s  %7.1f MB peak\n' "$peer_s" "$(echo "$peer_kb / 1024" | bc -l)"
printf 'ratio      %6.2f x faster (median of %d alternating runs)\n' "$(echo "$peer_s / $ours_s" | bc -l)" "$rounds"
