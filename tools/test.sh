#!/usr/bin/env bash
# Builds everything and runs every test under Wine; ends with CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/tools/build.sh" "$build"
cd "$build"
# A test that records from the sound device or counts frames in real time can
# miss on a busy machine: a failure gets one more run, and counts if that
# fails too.
"$here/tools/wine-env.sh" ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
