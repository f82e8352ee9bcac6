#!/usr/bin/env bash
# Builds the Debian package zev_<version>_amd64.deb in the Release tree (build-release/, shared
# with scripts/test.sh, so only the packaged targets are built here) and checks it with lintian.
# Usage: scripts/package.sh            (prints the package's path on its last line)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-release
echo "== package: building the packaged programs and libraries" >&2
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -- util zev zevsim rinex zevcnvt manpages >&2
echo "== package: cpack" >&2
(cd "$dir" && cpack -G DEB >&2)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb=$(realpath "$dir/zev_${version}_$(dpkg --print-architecture).deb")
echo "== package: lintian" >&2
# Errors fail the package; warnings are printed.
lintian --fail-on error "$deb" >&2
echo "$deb"
