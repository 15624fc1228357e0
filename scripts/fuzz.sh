#!/usr/bin/env bash
# Builds the BMP fuzzer with clang (in build-fuzz/) and runs it for a given time.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60). A crash leaves its input in build-fuzz/crashes/;
# add it to tests/fuzz/regressions/ with a test that shows the fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
bash scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_GUI=OFF -DBUILD_BENCHMARKS=OFF -DENABLE_FUZZING=ON -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j 2 --target fuzz_bmp make_bmp_seeds

mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/crashes
build-fuzz/bin/make_bmp_seeds build-fuzz/seeds
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
build-fuzz/bin/fuzz_bmp -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
  -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus build-fuzz/seeds tests/fuzz/regressions
