#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with MinGW-w64 into build-windows/: zev.exe, zevsim.exe (the
# log synthesizer), rinex.dll and zevcnvt.dll, statically linked against the MinGW runtime, and
# the test program that loads both libraries (windows_entries_test.exe). Qt is not built: the
# utility stays Linux-only (README, "Windows").
# Usage: scripts/build-windows.sh [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-windows
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZEV_QT=OFF -DZEV_TESTS=OFF -DZEV_BENCH=OFF >/dev/null
if (($#)); then
  cmake --build "$dir" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$dir" --parallel "$(nproc)" --target zev zevsim rinex zevcnvt windows_entries_test
fi
