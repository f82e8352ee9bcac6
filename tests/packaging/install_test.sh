#!/usr/bin/env bash
# Installs the package as a user would (apt-get install ./zev_*.deb), uses the installed
# programs (version, a conversion of a bundled sample, the utility started offscreen), removes
# the package and checks that every file it installed is gone.
# Usage: tests/packaging/install_test.sh zev_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
fail() { echo "install test: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' zev 2>/dev/null | grep -q "install ok installed"; then
  fail "a zev package is installed already; this test installs and removes its own"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A failed check still removes the package, so the next run starts clean.
trap '"${sudo_cmd[@]}" apt-get remove --purge -y -qq zev >/dev/null 2>&1; rm -rf "$work"' EXIT
"${sudo_cmd[@]}" apt-get install -y -qq "$deb" >"$work/install.txt" 2>&1 ||
  { cat "$work/install.txt"; fail "apt-get install failed"; }
grep -q "dialout" "$work/install.txt" || fail "the install does not mention the dialout group"
dpkg -L zev >"$work/files.txt"
installed=(); while IFS= read -r path; do [ -f "$path" ] || [ -L "$path" ] && installed+=("$path"); done <"$work/files.txt"
echo "install test: ${#installed[@]} files installed"

version=$(dpkg-deb -f "$deb" Version)
[ "$(zev --version | head -n 1)" = "zev $version" ] || fail "zev --version: $(zev --version)"
[ "$(zevsim --version | head -n 1)" = "zevsim $version" ] || fail "zevsim --version"
man -w zev >/dev/null && man -w zevsim >/dev/null && man -w zev-util >/dev/null ||
  fail "a man page is missing"

samples=/usr/share/doc/zev/examples
zev rinex --out-dir "$work/rinex" "$samples/STATIC01.ZEV" >/dev/null
compgen -G "$work/rinex/STATIC01.*O" >/dev/null || fail "zev rinex wrote no observation file"
cp "$samples/STATIC01.ZEV" "$work/"
zev ploten "$work/STATIC01.ZEV" >/dev/null
[ -s "$work/STATIC01.GPS" ] || fail "zev ploten wrote no project"
# zev export loads the GIS module (and GDAL) from zev's folder.
zev export "$samples/STATIC01.ZEV" --to "$work/STATIC01.gpkg" >/dev/null ||
  fail "zev export failed"
[ -s "$work/STATIC01.gpkg" ] || fail "zev export wrote no GeoPackage"

# The utility runs until closed: still running after a few seconds means it started, with its
# converter library linked and the RINEX library beside it, exporting its entry by name.
status=0
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen timeout 5 zev-util >"$work/util.txt" 2>&1 ||
  status=$?
[ "$status" -eq 124 ] || { cat "$work/util.txt"; fail "zev-util ended with status $status"; }
program_dir=$(dirname "$(realpath "$(command -v zev-util)")")
grep -qw ZEV1ToRinex <<<"$(nm -D --defined-only "$program_dir/librinex.so")" ||
  fail "librinex.so beside the utility does not export ZEV1ToRinex"

"${sudo_cmd[@]}" apt-get remove --purge -y -qq zev >/dev/null
trap 'rm -rf "$work"' EXIT
left=()
for path in "${installed[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
for folder in /usr/lib/zev /usr/share/doc/zev; do
  [ -e "$folder" ] && left+=("$folder")
done
((${#left[@]} == 0)) || fail "left behind after removal: ${left[*]}"
echo "install test: installed, used and removed without a trace"
