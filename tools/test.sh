#!/usr/bin/env bash
# Builds everything and runs every test under Wine, then every native fuzz
# target for a short count (a target that no longer builds or faults on its
# seeds fails the run); ends with CTest's summary and the targets' lines.
#   tools/test.sh [--strict-heap] [CTEST_ARGS...]
# --strict-heap runs the tests with the system heap's checks at their
# strictest (tools/strict-heap.sh); `-L game` chooses the player's tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
strict=()
if [ "${1:-}" = --strict-heap ]; then
  strict=("$here/tools/strict-heap.sh" "$build")
  shift
fi
"$here/tools/build.sh" "$build"
cd "$build"
status=0
"$here/tools/wine-env.sh" "${strict[@]}" ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
# The smoke run belongs to the whole suite, not to a chosen few tests.
subset=0
for arg in "$@"; do
  case "$arg" in -R*|-E*|-L*|-LE*) subset=1 ;; esac
done
[ "$subset" = 1 ] || "$here/tools/fuzz.sh" -n 2000 -j "$(nproc)" -w "$build/fuzz" || status=1
exit $status
