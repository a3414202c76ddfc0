#!/usr/bin/env bash
# Cross-builds pixman, the peer the software renderer's benchmarks measure
# against, as a static i686-w64-mingw32 library (tools/single-library.sh):
#
#   tools/build-pixman.sh CACHE_DIR
#
# Only the benchmarks link it; nothing of it enters the repository.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/single-library.sh"
start_library pixman lib/libpixman-1.a "$1" "${BASH_SOURCE[0]}"
./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$prefix" \
  --disable-shared --enable-static --disable-dependency-tracking --disable-gtk --disable-libpng \
  --disable-openmp --enable-sse2 --enable-ssse3 \
  CC=$host-gcc-posix CFLAGS="-O2 -msse2 -mfpmath=sse" \
  >>"$log" 2>&1 || fail configure
make -j "$(nproc)" -C pixman >>"$log" 2>&1 || fail make
make -C pixman install >>"$log" 2>&1 || fail install
rm -f "$prefix"/lib/libpixman-1.la
finish_library
