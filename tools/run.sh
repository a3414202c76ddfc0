#!/usr/bin/env bash
# Builds everything and runs the player on the demo game under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/tools/build.sh" "$build"
cd "$build/game"
"$here/tools/wine-env.sh" wine Zuzi.exe "$@"
