#!/usr/bin/env bash
# Runs every fuzz target for MINUTES each on a corpus kept between runs (out/fuzz-corpus, or
# FUZZ_CORPUS=DIR), outside CI's budget. A finding stops the run with its input in
# build-fuzz/NAME-crash-*: mend it and keep the input as a regression case in
# tests/fuzz-seeds/NAME.
# Usage: scripts/fuzz-long.sh MINUTES
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz-long.sh MINUTES}
FUZZ_CORPUS=${FUZZ_CORPUS:-out/fuzz-corpus} exec scripts/fuzz.sh $((minutes * 60))
