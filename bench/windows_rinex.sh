#!/usr/bin/env bash
# `zev.exe rinex` under Wine next to the Linux `zev rinex`, whole process, on the same
# synthesized 24-hour log of 1 s epochs as bench/rinex_vs_convbin.sh. Wine's server is kept
# running between the rounds, as on a desktop where it is already up; a round of
# `zev.exe --help` gives Wine's own start-up, which every run pays. The runs alternate; medians
# are printed.
# Usage: bench/windows_rinex.sh [BUILD_DIR (a Linux Release build, default build)] [ROUNDS (default 5)]
# (build-windows/ from scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
work=$build/bench-windows
mkdir -p "$work/linux" "$work/windows"
export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

[ -f "$work/day.ZEV" ] ||
  "$build"/bin/zevsim log --duration 24h --seed 5 --elevation-mask 5 --id-check sum \
    "$work/day.ZEV" >/dev/null

. bench/measure.sh

wineserver -p
trap 'wineserver -k' EXIT
wine build-windows/bin/zev.exe --help >/dev/null

: >"$work/linux.times"
: >"$work/windows.times"
: >"$work/startup.times"
for ((i = 0; i < rounds; i++)); do
  measure "$build"/bin/zev rinex --out-dir "$work/linux" "$work/day.ZEV" >>"$work/linux.times"
  measure wine build-windows/bin/zev.exe rinex --out-dir "$work/windows" "$work/day.ZEV" \
    >>"$work/windows.times"
  measure wine build-windows/bin/zev.exe --help >>"$work/startup.times"
done

for run in linux windows startup; do
  printf '%-8s %6.3f s wall  %6.3f s cpu  %6.1f MB peak\n' "$run" \
    "$(cut -d' ' -f1 "$work/$run.times" | median)" "$(cut -d' ' -f3 "$work/$run.times" | median)" \
    "$(echo "$(cut -d' ' -f2 "$work/$run.times" | median) / 1024" | bc -l)"
done
