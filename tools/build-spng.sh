#!/usr/bin/env bash
# Cross-builds libspng, the peer the PNG decoder's benchmark measures against,
# as a static i686-w64-mingw32 library (tools/single-library.sh): its one
# source file over the system's MinGW zlib.
#
#   tools/build-spng.sh CACHE_DIR
#
# Only the benchmarks link it; nothing of it enters the repository.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/single-library.sh"
start_library libspng lib/libspng.a "$1" "${BASH_SOURCE[0]}"
$host-gcc-posix -O2 -msse2 -mfpmath=sse -DSPNG_STATIC -DSPNG_SSE=2 -c spng/spng.c -o spng.o >>"$log" 2>&1 || fail compile
$host-ar rcs "$prefix/lib/libspng.a" spng.o >>"$log" 2>&1 || fail archive
cp spng/spng.h "$prefix/include/"
finish_library
