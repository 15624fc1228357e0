#!/usr/bin/env bash
# Builds the fuzzers with clang (in build-fuzz/) and runs each for a given time: the BMP codec
# and the batch tool's PNG and PNM codecs, all on memory.
# Usage: scripts/fuzz.sh [SECONDS] [bmp|png|pnm ...]   (default 60 seconds each, all). A crash
# leaves its input in build-fuzz/crashes/; add it to tests/fuzz/regressions/ with a test that
# shows the fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
formats=("$@")
((${#formats[@]})) || formats=(bmp png pnm)

bash scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_GUI=OFF -DBUILD_BENCHMARKS=OFF -DENABLE_FUZZING=ON -DWARNINGS_AS_ERRORS=ON >/dev/null
targets=(make_fuzz_seeds)
for f in "${formats[@]}"; do targets+=("fuzz_$f"); done
cmake --build build-fuzz -j 2 --target "${targets[@]}"

# PNM seeds, one of each form, plain ones with comments: small enough to write here.
write_pnm_seeds() {
  printf 'P1\n# F\n4 5\n1111\n1000\n1110\n1000\n1000\n' >"$1/plain.pbm"
  printf 'P4 10 2\n\263\177\000\300' >"$1/raw.pbm"
  printf 'P2\n# grey\n3 2\n1000\n0 1 500\n999 1000 2\n' >"$1/plain.pgm"
  printf 'P5 2 2 15\n\000\007\010\017' >"$1/raw.pgm"
  printf 'P3 2 1 255\n255 0 0 0 0 255\n' >"$1/plain.ppm"
  printf 'P6 2 1 65535\n\377\000\000\000\000\000\000\000\000\000\377\377' >"$1/raw.ppm"
  printf 'P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\001\002\003\004\005\006\007\010' >"$1/rgba.pam"
  printf 'P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\000\001\001\000' >"$1/bw-alpha.pam"
  printf 'P5 1 1 255\n\007P5 1 1 255\n\010' >"$1/two-images.pgm"
}

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
for f in "${formats[@]}"; do
  mkdir -p "build-fuzz/seeds-$f" "build-fuzz/corpus-$f" build-fuzz/crashes
  if [[ $f == pnm ]]; then
    write_pnm_seeds "build-fuzz/seeds-$f"
  else
    build-fuzz/bin/make_fuzz_seeds "$f" "build-fuzz/seeds-$f"
  fi
  "build-fuzz/bin/fuzz_$f" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/crashes/ "build-fuzz/corpus-$f" "build-fuzz/seeds-$f" tests/fuzz/regressions
done
