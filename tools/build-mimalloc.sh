#!/usr/bin/env bash
# Cross-builds mimalloc, the peer the heap's benchmark measures against, as a
# static i686-w64-mingw32 library (tools/single-library.sh), from its
# single-file build.
#
#   tools/build-mimalloc.sh CACHE_DIR
#
# Only the benchmarks link it; nothing of it enters the repository.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/single-library.sh"
start_library mimalloc lib/libmimalloc.a "$1" "${BASH_SOURCE[0]}"
$host-gcc-posix -O2 -msse2 -mfpmath=sse -DNDEBUG -DMI_STATIC_LIB -Iinclude -c src/static.c -o mimalloc.o \
  >>"$log" 2>&1 || fail compile
$host-ar rcs "$prefix/lib/libmimalloc.a" mimalloc.o >>"$log" 2>&1 || fail archive
cp include/mimalloc.h "$prefix/include/"
finish_library
