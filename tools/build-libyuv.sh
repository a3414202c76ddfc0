#!/usr/bin/env bash
# Cross-builds libyuv, the peer the YUV frame converters' benchmark measures
# against, as a static i686-w64-mingw32 library (tools/single-library.sh):
#
#   tools/build-libyuv.sh CACHE_DIR
#
# Only the benchmarks link it; nothing of it enters the repository. Its own
# CMake build also makes tools and a shared library, so the library's
# sources are compiled here directly, without JPEG support.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/single-library.sh"
start_library libyuv lib/libyuv.a "$1" "${BASH_SOURCE[0]}"
mkdir -p obj
for source in source/*.cc; do
  $host-g++-posix -O2 -msse2 -mfpmath=sse -fno-exceptions -Iinclude -c "$source" -o "obj/$(basename "${source%.cc}").o" \
      >>"$log" 2>&1 || fail "compiling $source"
done
$host-ar rcs "$prefix/lib/libyuv.a" obj/*.o >>"$log" 2>&1 || fail ar
rm -rf "$prefix/include/libyuv"
cp -r include/libyuv include/libyuv.h "$prefix/include/"
finish_library
