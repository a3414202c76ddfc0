#!/usr/bin/env bash
# Prepares the machine when needed, then configures and builds everything,
# or only the targets given.
#   tools/build.sh [BUILD_DIR [TARGET...]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift
"$here/tools/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  echo "build: configuring $build"
  cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine
fi
ninja -C "$build" "$@"
