#!/bin/bash
# zev starts without GDAL: the binary does not need it, and `zev export` without the GIS module
# beside the program (or with a broken one) fails with a clear message instead of crashing.
# Usage: gis_module_test.sh BIN_DIR
set -u
bin=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

needed=$(readelf -d "$bin/zev" | grep NEEDED) || fail "readelf found no NEEDED entries in $bin/zev"
if grep -qi gdal <<<"$needed"; then
  fail "zev needs GDAL at start: $needed"
fi
readelf -d "$bin/libzev_gis.so" | grep NEEDED | grep -qi gdal ||
  fail "libzev_gis.so does not need GDAL"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/zev" "$work/zev"
# Missing, then a file of that name that is no library.
for module in missing broken; do
  [ "$module" = broken ] && echo "not a library" >"$work/libzev_gis.so"
  "$work/zev" export "$work/NONE.ZEV" --to "$work/out.gpkg" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ "$status" -eq 1 ] || fail "zev export, module $module: exit status $status, not 1"
  grep -q "^zev export: cannot load libzev_gis.so: " "$work/err.txt" ||
    fail "zev export, module $module, said: $(cat "$work/err.txt")"
  [ ! -e "$work/out.gpkg" ] || fail "zev export, module $module, wrote its target"
done
echo "zev needs no GDAL; without a sound module zev export fails cleanly"
