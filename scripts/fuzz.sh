#!/usr/bin/env bash
# Builds the fuzzers with clang (in build-fuzz/) and runs each for a given time, as many at once
# as there are processors: the BMP codec and the batch tool's PNG, PNM, JPEG, TIFF and WebP
# codecs, all on memory.
# Usage: scripts/fuzz.sh [SECONDS] [bmp|png|pnm|jpeg|tiff|webp ...]   (default 60 seconds each, all)
#        scripts/fuzz.sh --share SECONDS [FORMAT ...]   those seconds of fuzzing in all, shared out
#        evenly (on N processors the run takes about SECONDS / N). A crash
# leaves its input in build-fuzz/crashes/; add it to tests/fuzz/regressions/ with a test that
# shows the fault.
set -euo pipefail
cd "$(dirname "$0")/.."

share=false
if [[ "${1:-}" == "--share" ]]; then
  share=true
  shift
fi
seconds="${1:-60}"
shift || true
formats=("$@")
((${#formats[@]})) || formats=(bmp png pnm jpeg tiff webp)
# However many targets there are, each gets its part and at least 10 seconds.
if $share; then seconds=$((seconds / ${#formats[@]} > 10 ? seconds / ${#formats[@]} : 10)); fi

bash scripts/setup.sh --fuzz
# Line tables are all a crash report needs.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DBUILD_GUI=OFF -DBUILD_BENCHMARKS=OFF -DBUILD_PYTHON=OFF -DENABLE_FUZZING=ON -DWARNINGS_AS_ERRORS=ON >/dev/null
targets=(make_fuzz_seeds)
for f in "${formats[@]}"; do targets+=("fuzz_$f"); done
cmake --build build-fuzz -j 2 --target "${targets[@]}"

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
for f in "${formats[@]}"; do
  mkdir -p "build-fuzz/seeds-$f" "build-fuzz/corpus-$f" build-fuzz/crashes
  build-fuzz/bin/make_fuzz_seeds "$f" "build-fuzz/seeds-$f"
done
# One fuzzer a processor: each runs on one thread, so two processors fuzz twice as much in the
# same time. Each writes to a log of its own, shown once it ends.
fuzz_one() {  # FORMAT SECONDS
  "build-fuzz/bin/fuzz_$1" -max_total_time="$2" -print_final_stats=1 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/crashes/ "build-fuzz/corpus-$1" "build-fuzz/seeds-$1" tests/fuzz/regressions \
    >"build-fuzz/fuzz-$1.log" 2>&1
}
export -f fuzz_one
status=0
printf '%s\n' "${formats[@]}" | xargs -P "$(nproc)" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds" || status=$?
for f in "${formats[@]}"; do
  echo "== fuzz_$f"
  # A failed run's report is at the end of its log, above the final statistics.
  if ((status)); then tail -n 60 "build-fuzz/fuzz-$f.log"; else grep -E '^(Done|stat::)' "build-fuzz/fuzz-$f.log"; fi
done
exit "$status"
