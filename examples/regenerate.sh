#!/usr/bin/env bash
# Rewrites the sample logs and their truth files with the synthesizer (`zevsim log`).
# The output depends only on the options below, so a rerun gives the same bytes.
# Usage: examples/regenerate.sh [BUILD_DIR (default build)]
set -euo pipefail
cd "$(dirname "$0")/.."
zevsim=${1:-build}/bin/zevsim

"$zevsim" log examples/STATIC01.ZEV --duration 30m --seed 101 --scenario site \
  --antenna-height 1500 --project "FAZENDA BOA VISTA" --operator "J SILVA" \
  --id-check sum --truth examples/STATIC01.json
"$zevsim" log examples/KINEM01.ZEV --duration 20m --seed 102 --motion walk --scenario features \
  --antenna-height 2000 --project "CADASTRO RURAL" --operator "M SOUZA" \
  --id-check sum --truth examples/KINEM01.json
"$zevsim" log examples/BASE01.ZEV --duration 10m --seed 103 --scenario site \
  --antenna-height 1750 --project "BASE RTK" --operator "J SILVA" \
  --id-check zero --truth examples/BASE01.json
