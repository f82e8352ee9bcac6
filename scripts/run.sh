#!/usr/bin/env bash
# The main job on the bundled samples: installs what is missing, builds, and inspects the sample logs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
bin=build/bin
shopt -s nullglob
samples=(examples/*.ZEV)
echo "== zev info on the sample logs"
"$bin"/zev info "${samples[@]}"
