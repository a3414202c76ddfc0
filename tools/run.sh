#!/usr/bin/env bash
# Builds everything, with the demo game, and plays it under Wine.
#   tools/run.sh [GAME_FOLDER] [ARGS...]   (default: the demo in build/out/demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
"$here/tools/build.sh" "$build"
game=$build/out/demo
if [ $# -gt 0 ] && [ -d "$1" ]; then
  game=$(cd "$1" && pwd)
  shift
  cp "$build/game/Zuzi.exe" "$game/Zuzi.exe"
fi
cd "$game"
"$here/tools/wine-env.sh" wine Zuzi.exe "$@"
