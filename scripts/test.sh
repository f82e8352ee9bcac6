#!/usr/bin/env bash
# Installs what is missing; checks the formatting and that the core compiles for Windows;
# builds under AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite;
# cross-builds for Windows and runs its tests under Wine;
# builds the Release configuration (programs and benchmarks), makes the Debian package from it
# and installs, uses and removes it; runs every libFuzzer target briefly.
# Usage: scripts/test.sh            (FUZZ_SECONDS=N sets each fuzzer's run, default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/check-format.sh
scripts/check-portable.sh

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZEV_SANITIZE=ON -DZEV_BENCH=OFF
# The independent readers are installed above: a missing one fails its tests here.
ZEV_REQUIRE_ORACLES=1 ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
  --timeout 600

# The Windows build under Wine, against the Linux programs just built.
scripts/test-windows.sh build-asan/bin

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release
deb=$(scripts/package.sh | tail -n 1)
tests/packaging/install_test.sh "$deb"

scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
