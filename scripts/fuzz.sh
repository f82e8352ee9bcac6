#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its seed corpus, then
# prints the executions per second each reached.
# Usage: scripts/fuzz.sh [SECONDS]   (FUZZ_CORPUS=DIR keeps the corpora there, default
#                                     build-fuzz/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
corpora=${FUZZ_CORPUS:-build-fuzz/corpus}
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DZEV_FUZZ=ON \
  -DZEV_TESTS=OFF -DZEV_BENCH=OFF -- fuzzers
shopt -s nullglob
ran=0
for fuzzer in build-fuzz/bin/fuzz_*; do
  name=$(basename "$fuzzer")
  corpus=$corpora/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz-seeds/$name
  [ -d "$seeds" ] || seeds=
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/"$name"- "$corpus" $seeds 2>build-fuzz/"$name".log ||
    { tail -n 40 build-fuzz/"$name".log; exit 1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' build-fuzz/"$name".log)
  echo "fuzz: $name: $runs executions, $((runs / seconds)) a second"
  ran=$((ran + 1))
done
echo "fuzz: $ran targets ran without a finding"
