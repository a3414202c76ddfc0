#!/usr/bin/env bash
# Cross-builds the third-party libraries as static i686-w64-mingw32 libraries
# from Debian 12's source packages:
#
#   tools/build-deps.sh CACHE_DIR
#
# CACHE_DIR/src    downloaded source packages (apt-get source) and unpacked trees
# CACHE_DIR/i686   the result: include/ and lib/, used by cmake/Deps.cmake
# CACHE_DIR/stamps one stamp per library; a library with a current stamp is
#                  not rebuilt, so a second run does nothing.
# CACHE_DIR/logs   the output of each library's last build.
#
# zlib is not built here: it comes from Debian's libz-mingw-w64-dev.
# Nothing of the third-party sources ever enters the repository.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi

# The recipes are this script: once it changes, every library is rebuilt once.
recipe=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16)

# Build order: dependencies first (zlib is the system's).
libs=(ogg jpeg png tiff vorbis theora opus opusfile bullet)
declare -A package=(
  [ogg]=libogg [jpeg]=libjpeg-turbo [png]=libpng1.6 [tiff]=tiff
  [vorbis]=libvorbis [theora]=libtheora [opus]=opus [opusfile]=opusfile
  [bullet]=bullet
)
# The libraries of this list that each one is built against: a library is
# rebuilt whenever one of these is.
declare -A needs=(
  [png]="" [tiff]="jpeg" [vorbis]="ogg" [theora]="ogg" [opusfile]="ogg opus"
)
# A file that must be there for a stamp to count.
declare -A product=(
  [ogg]=lib/libogg.a [jpeg]=lib/libjpeg.a [png]=lib/libpng16.a [tiff]=lib/libtiff.a
  [vorbis]=lib/libvorbisfile.a [theora]=lib/libtheoradec.a [opus]=lib/libopus.a
  [opusfile]=lib/libopusfile.a [bullet]=lib/libLinearMath.a
)

mkdir -p "$1"
cache=$(cd "$1" && pwd)
prefix=$cache/i686
stamps=$cache/stamps

zlib_root=/usr/i686-w64-mingw32
zlib_lib=$zlib_root/lib/libz.a

stamp_ok() { # LIB
  [ -f "$stamps/$1" ] && [ -f "$prefix/${product[$1]}" ] \
    && [ "$(head -n1 "$stamps/$1")" = "recipe $recipe" ]
}

# Fast path: everything built already. No apt, no compiler.
todo=()
for lib in "${libs[@]}"; do
  if stamp_ok "$lib"; then
    echo "deps: $lib $(sed -n 2p "$stamps/$lib") up to date"
  else
    todo+=("$lib")
  fi
done
if [ ${#todo[@]} -eq 0 ]; then
  exit 0
fi

# ---------------------------------------------------------------------------
# Slow path.

host=i686-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
for tool in "$cc" "$cxx" $host-ar $host-ranlib cmake ninja apt-get dpkg-source dpkg-architecture autoreconf make pkg-config; do
  command -v "$tool" >/dev/null || { echo "deps: missing tool $tool: run tools/setup.sh" >&2; exit 1; }
done
[ -f "$zlib_lib" ] && [ -f "$zlib_root/include/zlib.h" ] \
  || { echo "deps: $zlib_lib missing: install libz-mingw-w64-dev (tools/setup.sh)" >&2; exit 1; }

jobs=$(nproc)
arch_flags="-msse2 -mfpmath=sse"
opt_flags="-O2"
src=$cache/src
work=$cache/build
logs=$cache/logs
mkdir -p "$src" "$work" "$logs" "$stamps" "$prefix/include" "$prefix/lib/pkgconfig"
cd "$cache"

# Only the cache's own .pc files, never the build machine's.
export PKG_CONFIG=pkg-config
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR || true
export LC_ALL=C

# The toolchain the CMake-built libraries use; it finds the cache's libraries
# before the MinGW sysroot's.
toolchain=$cache/toolchain-deps.cmake
cat >"$toolchain" <<EOF
# Written by tools/build-deps.sh; used only while building the dependencies.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_AR $(command -v $host-ar) CACHE FILEPATH "")
set(CMAKE_RANLIB $(command -v $host-ranlib) CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH "$prefix" "$zlib_root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

log=/dev/null
current=""
set -E
trap 'echo "deps: FAILED${current:+ building $current} (tools/build-deps.sh line $LINENO, log: $log)" >&2' ERR
# Runs a command with its output in the library's log; on failure shows the
# end of the log and stops.
run() {
  if ! "$@" >>"$log" 2>&1; then
    echo "deps: FAILED building $current: $*" >&2
    echo "----- last lines of $log -----" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# Versions of a source package that the apt lists know, newest first.
source_versions() { # PACKAGE
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u \
    | while read -r v; do echo "$v"; done | sort -r -V
}

# Downloads (once) and unpacks (each build, fresh) a Debian source package.
# Sets $tree to the unpacked source tree and $version to its Debian version.
fetch() { # PACKAGE
  local pkg=$1 dl=$src/$1 dsc="" v
  mkdir -p "$dl"
  dsc=$(find "$dl" -maxdepth 1 -name "${pkg}_*.dsc" | sort -V | tail -n1)
  if [ -z "$dsc" ] || [ ! -f "$dl/.complete" ]; then
    local versions
    versions=$(source_versions "$pkg")
    if [ -z "$versions" ]; then
      echo "deps: apt knows no source package $pkg: enable deb-src and run apt-get update (tools/setup.sh does both)" >&2
      exit 1
    fi
    dsc=""
    # The newest version first; a mirror can list a version it no longer
    # (or not yet) serves, so older ones are the fallback.
    for v in $versions; do
      rm -f "$dl"/*
      if (cd "$dl" && apt-get -q -o APT::Sandbox::User=root -o Acquire::Retries=3 \
            source --download-only --only-source "$pkg=$v") >>"$log" 2>&1; then
        dsc=$(find "$dl" -maxdepth 1 -name "${pkg}_*.dsc" | head -n1)
        [ -n "$dsc" ] && break
      fi
      echo "deps: $pkg $v could not be downloaded, trying an older version" | tee -a "$log"
    done
    if [ -z "$dsc" ]; then
      echo "deps: FAILED downloading the source of $pkg ($(echo $versions))" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    touch "$dl/.complete"
  fi
  version=$(sed -n 's/^Version: //p' "$dsc" | head -n1)
  tree=$work/$current/src
  rm -rf "$work/$current"
  mkdir -p "$work/$current"
  run dpkg-source -x "$dsc" "$tree"
}

cmake_build() { # SOURCE-DIR [CMAKE ARGS...]
  local s=$1; shift
  run cmake -G Ninja -S "$s" -B "$work/$current/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$arch_flags" -DCMAKE_CXX_FLAGS="$arch_flags" \
    -DCMAKE_C_FLAGS_RELEASE="$opt_flags -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$opt_flags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_BINDIR=bin \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DZLIB_INCLUDE_DIR="$zlib_root/include" -DZLIB_LIBRARY="$zlib_lib" \
    "$@"
}

autotools_configure() { # [CONFIGURE ARGS...]  (in the current directory)
  run ./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" --prefix="$prefix" \
    --disable-shared --enable-static --disable-dependency-tracking \
    CC="$cc" CFLAGS="$opt_flags $arch_flags" CPPFLAGS="-I$prefix/include" \
    LDFLAGS="-L$prefix/lib" "$@"
}

build_ogg() {
  cmake_build "$tree" -DINSTALL_DOCS=OFF -DINSTALL_CMAKE_PACKAGE_MODULE=OFF
  run cmake --build "$work/$current/build" -j "$jobs"
  run cmake --install "$work/$current/build"
}

build_jpeg() {
  # The libjpeg API (62) of libjpeg-turbo stands in for IJG libjpeg.
  # No SIMD: it needs nasm, and this keeps the output the same everywhere.
  # Its own GNUInstallDirs takes relative directories as relative to the
  # working directory, hence the absolute ones.
  cmake_build "$tree" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF -DWITH_JAVA=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" \
    -DCMAKE_INSTALL_BINDIR="$prefix/bin"
  run cmake --build "$work/$current/build" -j "$jobs"
  run cmake --install "$work/$current/build"
}

build_png() {
  cmake_build "$tree" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=ON -Dld-version-script=OFF \
    -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON
  run cmake --build "$work/$current/build" -j "$jobs"
  run cmake --install "$work/$current/build"
}

build_tiff() {
  cmake_build "$tree" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dtiff-install=ON -Dcxx=OFF -Dsphinx=OFF -Dtiff-opengl=OFF \
    -Dzlib=ON -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF \
    -Dzstd=OFF -Dlzma=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF \
    -Dld-version-script=OFF \
    -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
    -DJPEG_LIBRARY_RELEASE="$prefix/lib/libjpeg.a" \
    -DCMAKE_DISABLE_FIND_PACKAGE_ZSTD=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibLZMA=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON -DCMAKE_DISABLE_FIND_PACKAGE_JBIG=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_LERC=ON -DCMAKE_DISABLE_FIND_PACKAGE_Deflate=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
  run cmake --build "$work/$current/build" -j "$jobs"
  run cmake --install "$work/$current/build"
}

build_vorbis() {
  cmake_build "$tree" -DINSTALL_CMAKE_PACKAGE_MODULE=OFF \
    -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"
  run cmake --build "$work/$current/build" -j "$jobs"
  run cmake --install "$work/$current/build"
}

build_theora() {
  # The orig tarball has no documentation source: only lib/ and include/ are
  # built and installed (plus the .pc files).
  cd "$tree"
  run autoreconf -i -f -I m4
  autotools_configure --disable-examples --disable-oggtest \
    --disable-vorbistest --disable-sdltest --disable-valgrind-testing \
    --with-ogg="$prefix"
  run make -C lib -j "$jobs"
  run make -C lib install
  run make -C include install
  run make install-pkgconfigDATA
  cd "$cache"
}

build_opus() {
  # Autotools: the CMake files of the 1.3.1 tarball are incomplete.
  # Neither stack protector nor _FORTIFY_SOURCE: with MinGW both need libssp
  # in every program linking opus.
  cd "$tree"
  autotools_configure --disable-doc --disable-extra-programs --disable-stack-protector \
    CPPFLAGS="-I$prefix/include -D_FORTIFY_SOURCE=0"
  run make -j "$jobs"
  run make install
  cd "$cache"
}

build_opusfile() {
  # No libopusurl: no http, so no OpenSSL.
  cd "$tree"
  autotools_configure --disable-http --disable-examples --disable-doc
  run make -j "$jobs"
  run make install
  # libopusurl is built all the same; without http it is of no use.
  rm -f "$prefix"/lib/libopusurl.* "$prefix"/lib/pkgconfig/opusurl.pc
  cd "$cache"
}

build_bullet() {
  # Only what one rigid body world needs: BulletDynamics, BulletCollision and
  # LinearMath, single precision. No OpenGL lookup: Debian's wrapper of
  # set_target_properties (its double-precision patch) breaks FindOpenGL.
  cmake_build "$tree" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DUSE_GLUT=OFF -DBUILD_EGL=OFF -DENABLE_VHACD=OFF \
    -DBULLET2_MULTITHREADING=OFF -DINSTALL_LIBS=OFF -DINSTALL_CMAKE_FILES=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
  run cmake --build "$work/$current/build" -j "$jobs" --target BulletDynamics BulletCollision LinearMath
  # Installed by hand: Bullet's install rules want every library it defines.
  local inc=$prefix/include/bullet d f
  rm -rf "$inc"
  mkdir -p "$inc"
  cp "$tree/src/btBulletCollisionCommon.h" "$tree/src/btBulletDynamicsCommon.h" "$inc/"
  for d in LinearMath BulletCollision BulletDynamics; do
    (cd "$tree/src" && find "$d" -name '*.h' -exec cp --parents -t "$inc" {} +)
    f=$(find "$work/$current/build" -name "lib$d.a" | head -n1)
    [ -n "$f" ] || { echo "deps: FAILED building bullet: lib$d.a not found" >&2; exit 1; }
    cp "$f" "$prefix/lib/"
  done
}

declare -A rebuilt=()
for lib in "${libs[@]}"; do
  redo=0
  stamp_ok "$lib" || redo=1
  for dep in ${needs[$lib]:-}; do
    [ -n "${rebuilt[$dep]:-}" ] && redo=1
  done
  if [ $redo -eq 0 ]; then
    continue
  fi
  current=$lib
  log=$logs/$lib.log
  : >"$log"
  rm -f "$stamps/$lib"
  start=$SECONDS
  fetch "${package[$lib]}"
  "build_$lib"
  [ -f "$prefix/${product[$lib]}" ] \
    || { echo "deps: FAILED building $lib: ${product[$lib]} was not installed" >&2; exit 1; }
  rm -f "$prefix"/lib/*.la
  # Nothing may need libssp (stack protector, _FORTIFY_SOURCE) or a DLL import.
  for a in "$prefix"/lib/*.a; do
    if $host-nm -u "$a" 2>/dev/null | grep -Eq '__stack_chk_|__[a-z]+_chk$|__imp__(png|jpeg|ogg|vorbis|th_|opus|TIFF)'; then
      echo "deps: FAILED building $lib: $a needs libssp or a DLL" >&2
      exit 1
    fi
  done
  rm -rf "${work:?}/$lib"
  printf 'recipe %s\n%s %s\n' "$recipe" "${package[$lib]}" "$version" >"$stamps/$lib"
  rebuilt[$lib]=1
  echo "deps: $lib built from ${package[$lib]} $version in $((SECONDS - start)) s"
done
rmdir "$work" 2>/dev/null || true
echo "deps: all libraries are in $prefix"
