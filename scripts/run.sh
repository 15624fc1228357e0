#!/usr/bin/env bash
# Sets up, builds and starts one of the programs.
# Usage: scripts/run.sh quelmar|mottlix
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-}"
if [[ "$program" != quelmar && "$program" != mottlix ]]; then
  echo "usage: scripts/run.sh quelmar|mottlix" >&2
  exit 2
fi
bash scripts/setup.sh
bash scripts/build.sh build
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: set DISPLAY (or run under xvfb-run) to start build/bin/$program." >&2
  exit 1
fi
exec "build/bin/$program"
