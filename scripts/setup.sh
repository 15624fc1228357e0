#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/setup.sh [--fuzz]   (--fuzz adds clang for the fuzz target)
set -euo pipefail

packages=(g++ make cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libspng-dev
          libjpeg-dev libtiff-dev libwebp-dev
          python3-dev pybind11-dev python3-numpy python3-pytest python3-skimage python3-matplotlib
          python3-dask python3-distributed
          qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core x11-utils xdotool
          help2man dpkg-dev file man-db desktop-file-utils appstream lintian)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
