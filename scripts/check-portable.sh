#!/usr/bin/env bash
# Compiles the Qt-free core for Windows with the MinGW-w64 cross compiler (syntax and semantics,
# no linking), so that nothing POSIX-only or Qt creeps into it. fmt is used header-only.
# Usage: scripts/check-portable.sh
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || compiler=x86_64-w64-mingw32-g++

# The core: every source of these folders...
core_folders=(
  src/format src/gnss src/platform
  src/zevconv/errors src/zevconv/files src/zevconv/parser src/zevconv/progress
  src/util/link src/util/parameters src/util/download src/rinex src/rawlog
  src/suite/tags src/zevconv/postag src/zevconv/driver
  src/util/firmware src/platform/portio
  src/suite/results src/suite/files src/suite/components src/suite/rawlog src/suite/project
  src/zevconv/obsorb src/qc
)
# ...except the parts that are Qt by design (the RINEX library's exported entry and its window,
# the parameters, firmware and download windows, the settings store) and the Linux port driver,
# which Windows replaces with io.dll.
not_core=(src/rinex/entry.cpp src/rinex/tfrinex.cpp src/util/parameters/parameters_window.cpp
  src/util/firmware/tfprog.cpp src/util/download/tfdownload.cpp src/platform/portio/ppdev_port_io.cpp
  src/platform/settings.cpp)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only fmt and nlohmann-json of the system's headers: the rest of /usr/include is the Linux C
# library.
mkdir -p "$work/include"
ln -s /usr/include/fmt "$work/include/fmt"
ln -s /usr/include/nlohmann "$work/include/nlohmann"

sources=()
for folder in "${core_folders[@]}"; do
  for source in "$folder"/*.cpp; do
    [[ " ${not_core[*]} " == *" $source "* ]] || sources+=("$source")
  done
done

status=0
for source in "${sources[@]}"; do
  if ! "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DFMT_HEADER_ONLY \
      -Isrc -isystem "$work/include" "$source"; then
    echo "check-portable: $source does not compile for Windows" >&2
    status=1
  fi
done
((status == 0)) && echo "check-portable: ${#sources[@]} core sources compile for Windows"
exit $status
