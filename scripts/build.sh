#!/usr/bin/env bash
# Configures and builds into a folder (default build/), warnings as errors; extra arguments go
# to CMake. TARGETS="a b" builds only those targets.
# Usage: [TARGETS="..."] scripts/build.sh [DIR] [-DOPTION=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null
# shellcheck disable=SC2086 # TARGETS is a list of names
cmake --build "$dir" -j 2 ${TARGETS:+--target $TARGETS}
