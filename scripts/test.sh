#!/usr/bin/env bash
# Sets up, builds and runs every test (GUI tests under a virtual X server).
# Usage: scripts/test.sh            the normal build, in build/
#        scripts/test.sh --ci       also the ASan+UBSan build (build-asan/) and a short fuzz run
set -euo pipefail
cd "$(dirname "$0")/.."

ci=false
[[ "${1:-}" == "--ci" ]] && ci=true

if $ci; then bash scripts/setup.sh --fuzz; else bash scripts/setup.sh; fi

run_tests() {  # DIR
  xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j 2
}

bash scripts/build.sh build
run_tests build

if $ci; then
  BUILD_TYPE=RelWithDebInfo bash scripts/build.sh build-asan -DENABLE_SANITIZERS=ON
  run_tests build-asan
fi
