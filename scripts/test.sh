#!/usr/bin/env bash
# Sets up, builds and runs every test (GUI tests under a virtual X server).
# Usage: scripts/test.sh            every test in the normal build, in build/
#        scripts/test.sh --ci       each test once: in an ASan+UBSan build (build-asan/) all that
#                                   can run there, in the normal build the rest (the Python
#                                   module's, the package's and the few that cap the address
#                                   space); the tests of the thread pool, the filter, the noise,
#                                   the metrics and impulse again in a ThreadSanitizer build
#                                   (build-tsan/); and the BMP, PNG, PNM, JPEG, TIFF and WebP
#                                   fuzzers, two minutes of fuzzing shared among them
set -euo pipefail
cd "$(dirname "$0")/.."

ci=false
[[ "${1:-}" == "--ci" ]] && ci=true

# Where the time goes, for CI's budget.
phase() { echo "=== $1 (at $SECONDS s)"; }

if $ci; then bash scripts/setup.sh --fuzz; else bash scripts/setup.sh; fi

run_tests() {  # DIR [CTEST OPTIONS...]
  local dir="$1"
  shift
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -j 2 "$@"
}

# What the sanitizer build cannot run: the Python module (the interpreter is not instrumented),
# the package (built from the normal tree) and the tests that cap the address space, which the
# sanitizer's own mappings would exceed (in stress_tests and ui_mottlix).
capped='PicturesLargerThanMemoryAreRefusedCleanly|AShownCopyThatCannotBeHad'

phase "normal build"
if $ci; then
  # The programs, impulse, the module and the benchmarks, then only the tests this tree runs.
  bash scripts/build.sh build -DBUILD_TESTING=OFF
  TARGETS="ui_mottlix stress_tests" bash scripts/build.sh build -DBUILD_TESTING=ON
else
  bash scripts/build.sh build -DBUILD_TESTING=ON
fi
phase "tests in the normal build"
if $ci; then
  run_tests build -L 'python|package'
  run_tests build -R "$capped"
else
  run_tests build
fi

if $ci; then
  # Line tables are all a sanitizer's report needs; full debug information took about a quarter
  # of these builds' time.
  sanitizer_flags="-O2 -g1 -DNDEBUG"
  phase "fuzzers"
  bash scripts/fuzz.sh --share 120
  # The code that runs on several threads, under ThreadSanitizer: the pool, the operations' bands
  # (the record's and every layout of samples), the metrics' bands and impulse's files sharing
  # the pool (its tests run the instrumented impulse).
  tsan_tests=(unit_parallel unit_filter unit_noise unit_samples unit_metrics tool_impulse)
  phase "ThreadSanitizer build and tests"
  TARGETS="${tsan_tests[*]} impulse" BUILD_TYPE=RelWithDebInfo \
    bash scripts/build.sh build-tsan "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags" -DENABLE_THREAD_SANITIZER=ON -DBUILD_GUI=OFF -DBUILD_BENCHMARKS=OFF -DBUILD_PYTHON=OFF
  # Two at a time: most of these run on one thread for long stretches.
  printf '%s\n' "${tsan_tests[@]}" |
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 xargs -P 2 -I{} bash -c 'build-tsan/bin/"$1" --gtest_brief=1' _ {}

  # Last, so that CTest's summary ends the output.
  # Python's interpreter is not instrumented, so the module stays out of this build.
  phase "AddressSanitizer build"
  BUILD_TYPE=RelWithDebInfo bash scripts/build.sh build-asan "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags" -DENABLE_SANITIZERS=ON -DBUILD_PYTHON=OFF -DBUILD_BENCHMARKS=OFF
  # Allocation failures are part of what the tests check, so the allocator must return null
  # instead of stopping the process.
  phase "tests under AddressSanitizer"
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/sanitizers/lsan.supp":print_suppressions=0 \
    run_tests build-asan -LE package
fi
