#!/usr/bin/env bash
# The Windows build under Wine: cross-builds (scripts/build-windows.sh), then checks that
# zev.exe's info, rinex and ploten give what the Linux build gives, byte for byte (the
# conversion-date lines aside, and the console's CR LF line ends), on the bundled and on
# synthesized logs, also in a folder with accents in its name; that both libraries load by name
# and answer right (windows_entries_test.exe); and that zev.exe lists and downloads over a Wine
# COM port from the simulated receiver on a pseudo-terminal.
# Usage: scripts/test-windows.sh [LINUX_BIN]   (default build-asan/bin, holding zev and zevsim)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build-asan/bin}
start=$SECONDS

scripts/build-windows.sh
win=build-windows/bin
work=build-windows/wine-tests
rm -rf "$work"
mkdir -p "$work"

# A prefix of its own in the build tree; console programs only, so no display is needed, and
# no Mono or Gecko to install.
export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# wineboot reports the 32-bit half that wine64 lacks as a failure; the prefix is made all the same.
[ -d "$WINEPREFIX/drive_c" ] || wineboot --init >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/drive_c" ] || { echo "test-windows: Wine made no prefix in $WINEPREFIX"; exit 1; }
# Wine's messages, and those of a server that a Windows program starts, go to a file beside the
# outputs instead of the report.
wine() { command wine "$@" 2>>"$work/wine-messages.txt"; }

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# What `zev dump` shows of two data files, the same apart from the file's name and numbers
# that differ by at most 1e-12 of their size: the latitudes and longitudes come from the C
# library's atan2, whose last bit differs between glibc and MinGW's runtime.
same_dump() {
  awk -v tolerance=1e-12 '
    function numeric(t) { return t ~ /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?,?$/ }
    NR == FNR { if (FNR > 1) first[FNR] = $0; next }
    FNR == 1 { next }
    {
      if (first[FNR] == $0) next
      count = split($0, b)
      if (split(first[FNR], a) != count) exit 1
      for (i = 1; i <= count; i++) {
        if (a[i] == b[i]) continue
        if (!numeric(a[i]) || !numeric(b[i])) exit 1
        x = a[i] + 0; y = b[i] + 0; d = x - y; if (d < 0) d = -d
        m = x < 0 ? -x : x; if (m < 1) m = 1
        if (d > tolerance * m) exit 1
      }
    }
    END { if (FNR != length(first) + 1) exit 1 }' <("$linux"/zev dump "$1") <("$linux"/zev dump "$2")
}

# Same files in both folders, byte for byte, apart from: the lines that carry the conversion's
# date; the project file's line ends (the platform's own); the numbers of same_dump in the
# position and tag files.
same_outputs() {
  local what=$1 linux_dir=$2 windows_dir=$3 file same differ=0
  local linux_files windows_files
  linux_files=$(cd "$linux_dir" && ls | sort)
  windows_files=$(cd "$windows_dir" && ls | sort)
  if [ "$linux_files" != "$windows_files" ]; then
    fail "$what: other files: Linux [$linux_files] Windows [$windows_files]"
    return
  fi
  for file in $linux_files; do
    case $file in
      *.POS | *.TAG) same_dump "$linux_dir/$file" "$windows_dir/$file" && same=1 || same=0 ;;
      *) cmp -s <(grep -av 'PGM / RUN BY / DATE\|CONVERSION_DATE=' "$linux_dir/$file") \
           <(grep -av 'PGM / RUN BY / DATE\|CONVERSION_DATE=' "$windows_dir/$file" |
             if [[ $file == *.GPS ]]; then tr -d '\r'; else cat; fi) && same=1 || same=0 ;;
    esac
    if ((!same)); then
      fail "$what: $file differs"
      differ=1
    fi
  done
  ((differ)) || pass
}

echo "== logs: the bundled samples and synthesized ones"
logs=$work/logs
mkdir -p "$logs"
cp examples/*.ZEV "$logs/"
"$linux"/zevsim log "$logs/RAWONLY.ZEV" --duration 10m --seed 7 --raw-only >/dev/null
"$linux"/zevsim log "$logs/DRIVE.ZEV" --duration 15m --seed 8 --motion drive \
  --scenario features >/dev/null
# zevsim.exe's synthesizer writes the same log as the Linux one.
wine "$win"/zevsim.exe log "$work/RAWONLY-WINDOWS.ZEV" --duration 10m --seed 7 --raw-only >/dev/null
if cmp -s "$logs/RAWONLY.ZEV" "$work/RAWONLY-WINDOWS.ZEV"; then pass; else fail "zevsim.exe log"; fi

echo "== zev info, rinex and ploten: Linux and Windows"
for log in "$logs"/*.ZEV; do
  name=$(basename "$log" .ZEV)
  if cmp -s <("$linux"/zev info "$log") <(wine "$win"/zev.exe info "$log" | tr -d '\r'); then
    pass
  else
    fail "zev info $name"
  fi
  for system in linux windows; do
    mkdir -p "$work/$system/rinex-$name" "$work/$system/ploten-$name"
    cp "$log" "$work/$system/ploten-$name/"
  done
  "$linux"/zev rinex --out-dir "$work/linux/rinex-$name" "$log" >/dev/null
  wine "$win"/zev.exe rinex --out-dir "$work/windows/rinex-$name" "$log" >/dev/null
  same_outputs "zev rinex $name" "$work/linux/rinex-$name" "$work/windows/rinex-$name"
  "$linux"/zev ploten "$work/linux/ploten-$name/$name.ZEV" >/dev/null
  wine "$win"/zev.exe ploten "$work/windows/ploten-$name/$name.ZEV" >/dev/null
  same_outputs "zev ploten $name" "$work/linux/ploten-$name" "$work/windows/ploten-$name"
done

echo "== zev.exe in a folder with accents"
accented="$work/Medições São João"
mkdir -p "$accented"
cp examples/KINEM01.ZEV "$accented/SÍTIO.ZEV"
wine "$win"/zev.exe rinex "$accented/SÍTIO.ZEV" >/dev/null || fail "zev.exe rinex SÍTIO.ZEV"
wine "$win"/zev.exe ploten "$accented/SÍTIO.ZEV" >/dev/null || fail "zev.exe ploten SÍTIO.ZEV"
year=$(date +%y)
for file in "SÍTIO.${year}O" "SÍTIO.${year}N" SÍTIO.GPS SÍTIO.OBS SÍTIO.ORB SÍTIO.POS SÍTIO.TAG; do
  if [ -f "$accented/$file" ]; then pass; else fail "zev.exe wrote no $file beside SÍTIO.ZEV"; fi
done

echo "== zev.exe: two logs whose names differ only in case write one output"
mkdir -p "$work/case/a" "$work/case/b" "$work/case/out"
cp examples/KINEM01.ZEV "$work/case/a/ponto1.zev"
cp examples/STATIC01.ZEV "$work/case/b/PONTO1.ZEV"
status=0
wine "$win"/zev.exe rinex --out-dir "$work/case/out" "$work/case/a/ponto1.zev" \
  "$work/case/b/PONTO1.ZEV" >/dev/null 2>&1 || status=$?
if [ "$status" = 2 ] && [ -z "$(ls -A "$work/case/out")" ]; then
  pass
else
  fail "zev.exe rinex: ponto1.zev and PONTO1.ZEV into one folder gave exit $status"
fi

echo "== rinex.dll and zevcnvt.dll loaded by name"
entries=$work/entries
mkdir -p "$entries/Medições São João"
cp examples/KINEM01.ZEV "$entries/FEATURES.ZEV"
cp "$logs/RAWONLY.ZEV" "$entries/RAWONLY.ZEV"
cp examples/KINEM01.ZEV "$entries/Medições São João/SÍTIO.ZEV"
if wine "$win"/windows_entries_test.exe "$entries"; then pass; else fail "windows_entries_test.exe"; fi

echo "== zev.exe list and download over a Wine COM port"
# The simulated receiver on a pseudo-terminal, which Wine opens as COM5 through its dosdevices
# link; the same listing as the Linux build's on the pseudo-terminal itself, and the downloaded
# files equal to the logs the receiver holds.
serial=$work/serial
mkdir -p "$serial/linux" "$serial/windows"
held=("$logs/STATIC01.ZEV" "$logs/RAWONLY.ZEV")
"$linux"/zevsim receiver "${held[@]}" >"$serial/receiver.txt" 2>&1 &
receiver=$!
trap 'kill "$receiver" 2>/dev/null || true' EXIT
device=
for _ in $(seq 100); do
  device=$(head -n 1 "$serial/receiver.txt" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.1
done
if [ -z "$device" ]; then
  fail "the simulated receiver did not start: $(cat "$serial/receiver.txt")"
else
  ln -sfn "$device" "$WINEPREFIX/dosdevices/com5"
  "$linux"/zev list --port "$device" >"$serial/list-linux.txt"
  if wine "$win"/zev.exe list --port COM5 >"$serial/list-windows.txt" &&
      cmp -s "$serial/list-linux.txt" <(tr -d '\r' <"$serial/list-windows.txt"); then
    pass
  else
    fail "zev.exe list on COM5: $(cat "$serial/list-windows.txt")"
  fi
  "$linux"/zev download --port "$device" --dir "$serial/linux" --all >/dev/null
  wine "$win"/zev.exe download --port COM5 --dir "$serial/windows" --all >/dev/null || true
  # The same files as the Linux build downloads, each the receiver's log followed by the rest of
  # its last memory block.
  same_outputs "zev.exe download on COM5" "$serial/linux" "$serial/windows"
  if [ -f "$serial/windows/ZEV-1-260314.ZEV" ] &&
      cmp -s "${held[0]}" <(head -c "$(stat -c %s "${held[0]}")" "$serial/windows/ZEV-1-260314.ZEV"); then
    pass
  else
    fail "zev.exe download on COM5: ZEV-1-260314.ZEV does not start with STATIC01.ZEV"
  fi
  kill "$receiver" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com5"
fi

echo "test-windows: $((SECONDS - start)) s"
echo "test-windows: $passed passed, $failed failed"
((failed == 0))
