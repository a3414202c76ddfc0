#!/usr/bin/env bash
# Cross-builds pixman, the peer the software renderer's benchmarks measure
# against, as a static i686-w64-mingw32 library from Debian 12's source
# package:
#
#   tools/build-pixman.sh CACHE_DIR
#
# Only the benchmarks link it; nothing of it enters the repository. Same cache
# layout as tools/build-deps.sh (src/, i686/, stamps/, logs/), with a stamp of
# its own, so the other libraries are not rebuilt for it. Only the upstream
# tarball is used (the Debian changes are packaging), checked against the
# signed source description's SHA-256.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
mkdir -p "$1"
cache=$(cd "$1" && pwd)
prefix=$cache/i686
recipe=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16)
stamp=$cache/stamps/pixman
if [ -f "$stamp" ] && [ -f "$prefix/lib/libpixman-1.a" ] && [ "$(head -n1 "$stamp")" = "recipe $recipe" ]; then
  exit 0
fi

host=i686-w64-mingw32
dl=$cache/src/pixman
log=$cache/logs/pixman.log
work=$(mktemp -d "$cache/work.pixman.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$dl" "$cache/logs" "$cache/stamps" "$prefix"
: >"$log"
fail() {
  echo "deps: FAILED building pixman: $1 (log: $log)" >&2
  tail -n 40 "$log" >&2
  exit 1
}

dsc=$(find "$dl" -maxdepth 1 -name 'pixman_*.dsc' | sort -V | tail -n1)
if [ -z "$dsc" ]; then
  # The mirror may lack the Debian diff; the tarball and description suffice.
  (cd "$dl" && apt-get -q -o APT::Sandbox::User=root source --download-only --only-source pixman) >>"$log" 2>&1 || true
  dsc=$(find "$dl" -maxdepth 1 -name 'pixman_*.dsc' | sort -V | tail -n1)
  [ -n "$dsc" ] || fail "no source description downloaded"
fi
tarball=$(find "$dl" -maxdepth 1 -name 'pixman_*.orig.tar.*' | sort -V | tail -n1)
[ -n "$tarball" ] || fail "no upstream tarball downloaded"
want=$(awk '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s' "$dsc" | awk -v f="$(basename "$tarball")" '$3==f{print $1}')
[ -n "$want" ] && [ "$(sha256sum <"$tarball" | cut -d' ' -f1)" = "$want" ] || fail "$tarball does not match $dsc"
version=$(sed -n 's/^Version: //p' "$dsc" | head -n1)

tar -xf "$tarball" -C "$work" --strip-components=1
cd "$work"
./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$prefix" \
  --disable-shared --enable-static --disable-dependency-tracking --disable-gtk --disable-libpng \
  --disable-openmp --enable-sse2 --enable-ssse3 \
  CC=$host-gcc-posix CFLAGS="-O2 -msse2 -mfpmath=sse" \
  >>"$log" 2>&1 || fail configure
make -j "$(nproc)" -C pixman >>"$log" 2>&1 || fail make
make -C pixman install >>"$log" 2>&1 || fail install
rm -f "$prefix"/lib/libpixman-1.la
printf 'recipe %s\npixman %s\n' "$recipe" "$version" >"$stamp"
echo "deps: pixman built from pixman $version"
