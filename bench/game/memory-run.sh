#!/usr/bin/env bash
# The demo played for a long time, its walk repeated as a player would do it
# (a new game, right to the guide, "Save here", F12, "Load game", F12), by a
# copy of Zuzi.exe that samples the library heap's totals and the handle
# counts every minute and checks the library heaps every second. The system
# heap checks the C runtime's blocks as well (the copy's GlobalFlag: freed
# blocks filled and checked, tails and arguments checked). Prints the
# samples; they should stay flat.
#   bench/game/memory-run.sh [MINUTES] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${1:-}" = --inside ]; then
  folder=$2 minutes=$3
  cd "$folder"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\ZuziMemoryRun.exe' \
      /v GlobalFlag /t REG_DWORD /d 0x70 /f >/dev/null 2>&1
  wine ./ZuziMemoryRun.exe >/dev/null 2>&1 &
  game=$!
  window=$(xdotool search --sync --name "ZaZuz Demo" | head -1)
  press() { xdotool windowfocus "$window" keydown "$1" sleep "${2:-0.15}" keyup "$1"; }
  end=$((SECONDS + minutes * 60))
  cycles=0
  sleep 10
  while [ $SECONDS -lt $end ] && kill -0 $game 2>/dev/null; do
    # The title: through its message to the choices, "New game".
    sleep 4; press z; sleep 1.5; press z; sleep 4
    # Right until the guide stops the player; his message, its end, the
    # choices, "Save here", and the "Saved" message closed.
    press Right 2.5
    for wait in 2.5 1.5 1.5 2 1.5; do press z; sleep $wait; done
    # Back to the title, and "Load game" onto the saved field.
    press F12; sleep 4; press z; sleep 1.5; press Down; sleep 0.5; press z; sleep 4
    press Left 1; press F12
    cycles=$((cycles + 1))
    # The host's view of the process: resident and data sizes, open files.
    echo "second=$SECONDS walks=$cycles $(awk '/^Vm(RSS|Data):/ {sub(":", "", $1); printf "%s=%skB ", $1, $2}' /proc/$game/status)fds=$(ls /proc/$game/fd | wc -l)" >>host.txt
  done
  kill $game 2>/dev/null || true
  wait $game 2>/dev/null || true
  echo "$cycles walks in $minutes minutes"
  cat MemoryRun.txt host.txt
  exit 0
fi

minutes=${1:-60}
build=${2:-$here/build}
ninja -C "$build" ZuziMemoryRun demo
folder=$build/memory-run
rm -rf "$folder"
mkdir -p "$folder"
cp -r "$build/out/demo/Data" "$build/out/demo/DejaVuSans.ttf" "$folder/"
cp "$build/bench/ZuziMemoryRun.exe" "$folder/"
"$here/tools/wine-env.sh" "$0" --inside "$folder" "$minutes"
