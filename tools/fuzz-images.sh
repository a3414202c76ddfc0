#!/usr/bin/env bash
# Builds the image decoders natively with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each for a fixed number of inputs.
#   tools/fuzz-images.sh [RUNS_PER_DECODER] [WORK_DIR]
# Seeds: the image tests' files (tests/Library/Image/make_image_fixtures.py)
# of each decoder's format. Prints one line per decoder; fails on any fault.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100000}
work=${2:-$here/build-fuzz-images}
mkdir -p "$work"
fixtures=$work/fixtures
[ -f "$fixtures/stamp" ] || python3 "$here/tests/Library/Image/make_image_fixtures.py" "$fixtures"

decoders=(png bmp tga bgra dbim chain dds)
declare -A seeds=([png]="png_*.png im_*.png" [bmp]="*.bmp" [tga]="*.tga" [bgra]="" [dbim]="*.dbim" [chain]="*.png *.bmp *.tga *.dds *.dbim" [dds]="*.dds")
sources=("$here"/Source/Library/Image/{ImagePng,ImageBmp,ImageTga,ImageRaw,ImageDds,ImageLoad,ImageWrite,BaseImage,BaseImageBlocks,BaseImageMirror,BaseImageConvert,BaseImageDib}.cpp
         "$here"/tests/Library/Image/fuzz/NativeStandIns.cpp)
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$here/Source/Library")
objects=()
for source in "${sources[@]}"; do
  object=$work/$(basename "${source%.cpp}").o
  clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$source" -o "$object" &
  objects+=("$object")
done
wait
failed=0
for i in "${!decoders[@]}"; do
  name=${decoders[$i]}
  binary=$work/fuzz_$name
  clang++ "${flags[@]}" -DZUZI_FUZZ_LOADER="$i" "${objects[@]}" "$here/tests/Library/Image/fuzz/ImageDecoders_fuzz.cpp" \
      -lz -ldeflate -o "$binary"
  corpus=$work/corpus_$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for pattern in ${seeds[$name]}; do
    cp "$fixtures"/$pattern "$corpus/" 2>/dev/null || true
  done
  # The raw formats: a small image of each form.
  printf 'BGRA\x08\x08\x08\x08\x02\x00\x00\x00\x01\x00\x00\x00abcdefgh' >"$corpus/raw8.bgra"
  printf 'BGRA\x10\x10\x10\x10\x01\x00\x00\x00\x01\x00\x00\x0012345678' >"$corpus/raw16.bgra"
  python3 - "$corpus" <<'PY'
import struct, sys
# A 2 x 2 ARGB8 dump (mask form) and a 2 x 1 palette dump.
argb = struct.pack('<4siiiiiIQ5B', b'DBIM', 2, 2, 8, 0, 0, 72, 16, 0, 0, 0, 0, 4)
argb += bytes([32, 0, 0, 8, 8, 8, 8, 16, 8, 0, 24]) + struct.pack('<5I', 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0)
open(sys.argv[1] + '/argb.dbim', 'wb').write(argb + bytes(range(16)))
pal = struct.pack('<4siiiiiIQ5B', b'DBIM', 2, 1, 4, 0, 0, 76 + 1024, 4, 0, 0, 0, 0, 1)
pal += bytes([8, 24, 8, 8, 8, 8, 0, 16, 8, 0, 0]) + struct.pack('<5I', 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000)
open(sys.argv[1] + '/pal.dbim', 'wb').write(pal + struct.pack('<i', 255) + bytes(1024) + bytes([1, 2, 3, 4]))
PY
  log=$work/fuzz_$name.log
  if "$binary" -runs="$runs" -max_len=65536 -seed=1 -rss_limit_mb=3072 -malloc_limit_mb=2100 -artifact_prefix="$work/$name-" \
      "$corpus" >"$log" 2>&1; then
    echo "$name: $runs inputs, 0 faults"
  else
    echo "$name: FAULT, see $log"
    failed=1
  fi
done
exit $failed
