#!/usr/bin/env bash
# Rewrites the fixture logs of the golden tests with the synthesizer (zevsim in BIN, default
# build/bin). The goldens in ../golden then need regenerating: ZEV_REGENERATE_GOLDEN=1 rinex_tests.
set -euo pipefail
cd "$(dirname "$0")"
bin=${1:-../../../build/bin}
# A static occupation with a site start and end, identification block readable by the export.
"$bin"/zevsim log --duration 60 --seed 11 --scenario site --id-check sum --antenna-height 1500 \
  --project OBRA --operator JOAO site.ZEV
# More than 12 satellites per epoch, across midnight and the end of the GPS week.
"$bin"/zevsim log --duration 40 --start "2026-03-14 23:59:40" --max-satellites 16 \
  --elevation-mask 0 --seed 12 --id-check sum weekend.ZEV
# The same without position blocks, as a receiver recording raw data only writes it.
"$bin"/zevsim log --duration 40 --start "2026-03-14 23:59:40" --max-satellites 16 \
  --elevation-mask 0 --seed 12 --id-check sum --raw-only rawonly.ZEV
# Walking with features, noise bytes, spoiled check words and a cut-off last block.
"$bin"/zevsim log --duration 60 --seed 13 --scenario features --noise-bytes 0.05 --corrupt 0.05 \
  --truncate --motion walk features.ZEV
