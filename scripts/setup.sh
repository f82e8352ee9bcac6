#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing).
# Usage: scripts/setup.sh          everything: build, tests, fuzzers, the package and its checks
#        scripts/setup.sh --run    only what scripts/run.sh builds and runs
set -euo pipefail

# What building and running the programs needs.
packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libgl-dev
  libfmt-dev libcli11-dev nlohmann-json3-dev
  libgdal-dev
)
if [ "${1:-}" != --run ]; then
  # ccache pays off across build trees and rebuilds, not on run.sh's first build.
  packages+=(
    pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    rtklib xvfb xauth clang libclang-rt-14-dev clang-format
    g++-mingw-w64-x86-64 wine wine64
    bc time
    dpkg-dev help2man lintian bash-completion
    gdal-bin proj-bin chromium
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
