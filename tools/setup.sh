#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine: packages, then the cross-built dependencies.
# Idempotent; the dependency cache lives outside the repository.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZAZUZ_DEPS:-$HOME/.cache/zazuz-deps}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

packages=(
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32 wine64 xvfb xauth x11-utils pulseaudio pulseaudio-utils
  libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  cmake ninja-build googletest python3 imagemagick xdotool
  fonts-ipafont-gothic dpkg-dev autoconf automake libtool pkg-config
  g++ zlib1g-dev libpng-dev libdeflate-dev libogg-dev libvorbis-dev fonts-dejavu-core
  sox vorbis-tools opus-tools
  clang libclang-rt-dev libjpeg-dev libtiff-dev libopusfile-dev libtheora-dev
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-ugly:i386 gstreamer1.0-libav:i386
  gstreamer1.0-plugins-bad:i386
  ffmpeg lame
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi
# Source entries, needed by apt-get source.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  if grep -q '^Types: deb$' "$f"; then
    $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    need_update=1
  fi
done
if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list \
   && ! grep -q '^deb-src ' /etc/apt/sources.list; then
  grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee -a /etc/apt/sources.list >/dev/null
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ] || [ ! -d "$cache/src" ]; then
  $sudo apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Its notes are worded here: its own text is its recipe, and an edit would
# rebuild every library.
# The libraries already built are told in one line.
"$here/tools/build-deps.sh" "$cache" 2>&1 \
  | sed -u 's/, trying an older version$/ (harmless: the mirror lists a version it no longer serves), trying an older version/' \
  | awk '/^deps: [^ ]+ .* up to date$/ { fresh = fresh (fresh == "" ? "" : " ") $2; next }
         { print; fflush() }
         END { if (fresh != "") print "deps: up to date in " cache ": " fresh }' cache="$cache"
"$here/tools/build-libdeflate.sh" "$cache"
# The benchmarks' peer; without it only the pixman benchmark is poorer.
"$here/tools/build-pixman.sh" "$cache" || echo "deps: pixman not built; the pixman benchmark runs without its peer" >&2
"$here/tools/build-libyuv.sh" "$cache" || echo "deps: libyuv not built; the YUV benchmark runs without its peer" >&2
# The PNG decoder's and the heap's benchmark peers, likewise.
"$here/tools/build-spng.sh" "$cache" || echo "deps: libspng not built; the PNG benchmark runs without it" >&2
"$here/tools/build-mimalloc.sh" "$cache" || echo "deps: mimalloc not built; the heap benchmark runs without it" >&2
