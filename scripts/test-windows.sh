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
wine() { command wine "$@"; }
[ -d "$WINEPREFIX/drive_c" ] || wineboot --init >/dev/null 2>&1

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# Same files in both folders, byte for byte, the lines that carry the conversion's date aside.
same_outputs() {
  local what=$1 linux_dir=$2 windows_dir=$3 file differ=0
  local linux_files windows_files
  linux_files=$(cd "$linux_dir" && ls | sort)
  windows_files=$(cd "$windows_dir" && ls | sort)
  if [ "$linux_files" != "$windows_files" ]; then
    fail "$what: other files: Linux [$linux_files] Windows [$windows_files]"
    return
  fi
  for file in $linux_files; do
    if ! cmp -s <(grep -av 'PGM / RUN BY / DATE\|CONVERSION_DATE=' "$linux_dir/$file") \
        <(grep -av 'PGM / RUN BY / DATE\|CONVERSION_DATE=' "$windows_dir/$file"); then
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
wine "$win"/zev.exe rinex "$accented/SÍTIO.ZEV" >/dev/null
wine "$win"/zev.exe ploten "$accented/SÍTIO.ZEV" >/dev/null
year=$(date +%y)
for file in "SÍTIO.${year}O" "SÍTIO.${year}N" SÍTIO.GPS SÍTIO.OBS SÍTIO.ORB SÍTIO.POS SÍTIO.TAG; do
  if [ -f "$accented/$file" ]; then pass; else fail "zev.exe wrote no $file beside SÍTIO.ZEV"; fi
done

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
  "$linux"/zev list --port "$device" >"$serial/linux/list.txt"
  if wine "$win"/zev.exe list --port COM5 >"$serial/windows/list.txt" &&
      cmp -s "$serial/linux/list.txt" <(tr -d '\r' <"$serial/windows/list.txt"); then
    pass
  else
    fail "zev.exe list on COM5: $(cat "$serial/windows/list.txt")"
  fi
  wine "$win"/zev.exe download --port COM5 --dir "$serial/windows" --all >/dev/null || true
  # The receiver names the files itself: compare the contents, whatever the names.
  contents() { for file in "$@"; do md5sum <"$file"; done | sort; }
  if [ "$(contents "${held[@]}")" = "$(contents "$serial/windows"/*.ZEV)" ]; then
    pass
  else
    fail "zev.exe download on COM5: $(ls "$serial/windows")"
  fi
  kill "$receiver" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com5"
fi

echo "test-windows: $((SECONDS - start)) s"
echo "test-windows: $passed passed, $failed failed"
((failed == 0))
