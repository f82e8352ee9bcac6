#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs the whole test suite, then runs every libFuzzer target briefly.
# Usage: scripts/test.sh            (FUZZ_SECONDS=N sets each fuzzer's run, default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZEV_SANITIZE=ON -DZEV_BENCH=OFF
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600

scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
