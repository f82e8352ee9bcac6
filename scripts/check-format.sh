#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from the checked-in .clang-format.
# Usage: scripts/check-format.sh        (clang-format -i on the files named fixes them)
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror
echo "check-format: every C++ file follows .clang-format"
