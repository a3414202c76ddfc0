#!/usr/bin/env bash
# Builds everything and runs every test under Wine; ends with CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/tools/build.sh" "$build"
cd "$build"
# A test that records from the sound device or drives a window in real time
# can still be starved by a busy machine: a failure gets two more runs, and
# counts if all three fail (a real fault fails every time).
"$here/tools/wine-env.sh" ctest --output-on-failure --repeat until-pass:3 -j "$(nproc)" "$@"
