#!/usr/bin/env bash
# The main job: installs what is missing, builds the programs it runs (in build-run/, never the
# tests), synthesizes sample logs, converts them, and downloads them back from the simulated
# receiver (from the command line, or in util when a display exists).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
echo "== installing the Debian packages that are missing (scripts/setup.sh --run)"
scripts/setup.sh --run
echo "== building zev, zevsim, util and the converter libraries into build-run/"
# -O1 rather than Release's -O3: the compiler's optimisation is most of the build's time, while
# the main job runs for seconds whatever the level (the README has the figures).
scripts/build.sh build-run -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
  -DZEV_TESTS=OFF -DZEV_BENCH=OFF -- zev zevsim util rinex zevcnvt
bin=build-run/bin
echo "   ready after $((SECONDS - started)) s"

echo "== synthesized sample logs"
mkdir -p out/samples
"$bin"/zevsim log out/samples/OBRA01.ZEV --duration 5m --seed 201 --scenario site \
  --project "OBRA NORTE" --operator "J SILVA" --id-check sum --truth out/samples/OBRA01.json
"$bin"/zevsim log out/samples/TRILHA01.ZEV --duration 5m --seed 202 --motion walk --serial 00012346 \
  --scenario features --project "TRILHA" --operator "M SOUZA" --id-check sum \
  --truth out/samples/TRILHA01.json
samples=(out/samples/*.ZEV)
echo "== zev info on the sample logs"
"$bin"/zev info "${samples[@]}"
echo "== zev rinex on the sample logs"
"$bin"/zev rinex --out-dir out/rinex "${samples[@]}"
echo "RINEX observation (.yyO) and navigation (.yyN) files are in $(pwd)/out/rinex"
"$bin"/zev rinex --rinex-version 3 --out-dir out/rinex3 "${samples[@]}"
echo "RINEX 3.04 files (..._GO.rnx, ..._GN.rnx) are in $(pwd)/out/rinex3"
echo "== zev ploten on the sample logs"
"$bin"/zev ploten "${samples[@]}"
echo "== zev export: the samples' features and tracks into one GeoPackage, out/samples.gpkg"
"$bin"/zev export "${samples[@]}" --to out/samples.gpkg --track --overwrite

echo "== simulated receiver holding the sample logs"
mkdir -p out/demo-config out/downloads
"$bin"/zevsim receiver "${samples[@]}" --parameters out/receiver.par --log out/receiver-frames.log \
  >out/receiver.txt 2>&1 &
receiver=$!
trap 'kill "$receiver" 2>/dev/null || true' EXIT
device=
for _ in $(seq 100); do
  device=$(head -n 1 out/receiver.txt 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.1
done
[ -n "$device" ] || { echo "the simulated receiver did not start:"; cat out/receiver.txt; exit 1; }
echo "simulated receiver on $device"
# The utility runs with demo settings of its own (serial device and download folder), so the
# user's own settings stay untouched.
cat >out/demo-config/Norvath.conf <<CONF
[General]
Dispositivo=$device
Descarga=$(pwd)/out/downloads
CONF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== util on the simulated receiver: Comunicação > Descarregar arquivos (close it to end)"
  XDG_CONFIG_HOME=$(pwd)/out/demo-config "$bin"/util
else
  echo "== no display: the download from the command line"
  "$bin"/zev list --port "$device"
  "$bin"/zev download --port "$device" --dir out/downloads --all --ploten --rinex --overwrite
  echo "downloaded files are in $(pwd)/out/downloads;" \
    "with a display: XDG_CONFIG_HOME=$(pwd)/out/demo-config $bin/util"
fi
