#!/usr/bin/env bash
# Builds the data readers natively with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each reader for a fixed number of inputs.
#   tools/fuzz.sh [RUNS_PER_READER] [WORK_DIR]
# Seeds: each reader's sample payload, plus the files of demo/Data when the
# demo has been built (as whole containers for the container reader).
# Prints one line per reader; fails when any reader faults.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100000}
work=${2:-$here/build-fuzz}
mkdir -p "$work"

readers=(basic project values common tiles map save container)
sources=()
for source in "$here"/game/data/*.cpp; do
  # The library's file layer and the live game stay out of the native build.
  case "$(basename "$source")" in
    GameFileSource.cpp|SaveFiles.cpp) ;;
    *) sources+=("$source") ;;
  esac
done
sources+=("$here"/game/events/VariableStore.cpp
          "$here"/game/map/MapState.cpp
          "$here"/game/base/ReplayLog.cpp
          "$here"/tests/game/data/fuzz/NativeStandIns.cpp)

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$here/game" -I"$here/Source/Library" -I"$here/tests")
# The readers' code is compiled once; each target adds only its driver.
objects=()
for source in "${sources[@]}"; do
  object=$work/$(basename "${source%.cpp}").o
  clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$source" -o "$object" &
  objects+=("$object")
done
wait
failed=0
for i in "${!readers[@]}"; do
  name=${readers[$i]}
  binary=$work/fuzz_$name
  clang++ "${flags[@]}" -DZUZI_FUZZ_READER="$i" "${objects[@]}" \
      "$here/tests/game/data/fuzz/DataReaders_fuzz.cpp" -lz -o "$binary"
  corpus=$work/corpus_$name
  rm -rf "$corpus"
  ZUZI_FUZZ_SEED=$corpus "$binary" >/dev/null 2>&1
  if [ "$name" = container ] && [ -d "$here/demo/Data" ]; then
    find "$here/demo/Data" -type f -exec cp {} "$corpus/" \;
  fi
  log=$work/fuzz_$name.log
  if "$binary" -runs="$runs" -max_len=65536 -seed=1 -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1; then
    echo "$name: $runs inputs, 0 faults"
  else
    echo "$name: FAULT after $(grep -c '' "$log") log lines, see $log"
    failed=1
  fi
done
exit $failed
