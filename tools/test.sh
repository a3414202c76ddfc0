#!/usr/bin/env bash
# Builds everything and runs every test under Wine; ends with CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/tools/build.sh" "$build"
cd "$build"
"$here/tools/wine-env.sh" ctest --output-on-failure -j "$(nproc)" "$@"
