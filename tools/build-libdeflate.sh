#!/usr/bin/env bash
# Cross-builds libdeflate, the inflater of the library's own PNG decoder, as
# a static i686-w64-mingw32 library (tools/single-library.sh):
#
#   tools/build-libdeflate.sh CACHE_DIR
#
# Nothing of it enters the repository.
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/single-library.sh"
start_library libdeflate lib/libdeflate.a "$1" "${BASH_SOURCE[0]}"
# Its Makefile names the MinGW static library libdeflatestatic.lib.
make -j "$(nproc)" libdeflatestatic.lib CC=$host-gcc-posix AR=$host-ar CFLAGS="-O2 -msse2 -mfpmath=sse" \
  >>"$log" 2>&1 || fail make
install -m644 libdeflate.h "$prefix/include/"
install -m644 libdeflatestatic.lib "$prefix/lib/libdeflate.a"
finish_library
