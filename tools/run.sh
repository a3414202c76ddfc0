#!/usr/bin/env bash
# Builds the player and the demo game (not the tests or benchmarks) and plays
# a game under Wine.
#   tools/run.sh [GAME_FOLDER] [ARGS...]   (default: the demo in build/out/demo)
# The player reads the game beside its own file, so a GAME_FOLDER gets a copy
# of the built Zuzi.exe; a different Zuzi.exe already there is kept as
# Zuzi.exe.~N~. ARGS go to the player (Test_Of_Main, Use_Debug_Window, -f F).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
game=$build/out/demo
case "${1:-}" in
  "" | Test_Of_Main | Use_Debug_Window | -f) ;;
  *)
    if [ ! -d "$1" ]; then
      echo "run.sh: there is no game folder $1 (give a folder that holds Data/ or Data.quov)" >&2
      exit 2
    fi
    game=$(cd "$1" && pwd)
    shift
    ;;
esac
if [ "$game" = "$build/out/demo" ]; then
  "$here/tools/build.sh" "$build" demo
else
  "$here/tools/build.sh" "$build" Zuzi
  if ! cmp -s "$build/game/Zuzi.exe" "$game/Zuzi.exe"; then
    if [ -e "$game/Zuzi.exe" ]; then
      cp --backup=numbered "$build/game/Zuzi.exe" "$game/Zuzi.exe"
      kept=$(ls -t "$game"/Zuzi.exe.~*~ | head -n1)
      echo "run.sh: copied the built Zuzi.exe into $game; the one that was there is kept as $(basename "$kept")"
    else
      cp "$build/game/Zuzi.exe" "$game/Zuzi.exe"
      echo "run.sh: copied the built Zuzi.exe into $game"
    fi
  fi
fi
cd "$game"
echo "run.sh: playing $game"
"$here/tools/wine-env.sh" wine Zuzi.exe "$@"
