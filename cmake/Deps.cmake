# The third-party libraries, cross-built as static i686-w64-mingw32 libraries
# by tools/build-deps.sh into ${ZAZUZ_DEPS}/i686, as IMPORTED targets:
#
#   Deps::zlib  Deps::png  Deps::jpeg  Deps::tiff  Deps::deflate (libdeflate)
#   Deps::ogg  Deps::vorbis  Deps::vorbisfile  Deps::theora (theoradec)  Deps::theoraenc
#   Deps::opus  Deps::opusfile  Deps::bullet (Dynamics, Collision, LinearMath)
#
# Each carries its include directories and the libraries it needs, so linking
# the one a file uses is enough. zlib is Debian's libz-mingw-w64-dev; libdeflate
# comes from tools/build-libdeflate.sh.

if(NOT ZAZUZ_DEPS)
  set(ZAZUZ_DEPS "$ENV{HOME}/.cache/zazuz-deps" CACHE PATH "Cross-built dependencies")
endif()

set(_deps_root "${ZAZUZ_DEPS}/i686")
set(_deps_lib "${_deps_root}/lib")
set(_deps_inc "${_deps_root}/include")
# Debian's libz-mingw-w64-dev.
set(_deps_zlib /usr/i686-w64-mingw32)

# One stamp per library, as tools/build-deps.sh writes them.
set(_deps_missing "")
foreach(_lib ogg jpeg png tiff vorbis theora opus opusfile bullet)
  if(NOT EXISTS "${ZAZUZ_DEPS}/stamps/${_lib}")
    list(APPEND _deps_missing ${_lib})
  endif()
endforeach()
foreach(_file
    "${_deps_zlib}/lib/libz.a"
    "${_deps_lib}/libpng16.a" "${_deps_lib}/libjpeg.a" "${_deps_lib}/libtiff.a"
    "${_deps_lib}/libogg.a" "${_deps_lib}/libvorbis.a" "${_deps_lib}/libvorbisfile.a"
    "${_deps_lib}/libtheoradec.a" "${_deps_lib}/libopus.a" "${_deps_lib}/libopusfile.a"
    "${_deps_lib}/libBulletDynamics.a" "${_deps_lib}/libBulletCollision.a"
    "${_deps_lib}/libLinearMath.a" "${_deps_lib}/libdeflate.a")
  if(NOT EXISTS "${_file}")
    list(APPEND _deps_missing "${_file}")
  endif()
endforeach()
if(_deps_missing)
  list(JOIN _deps_missing ", " _deps_missing)
  message(FATAL_ERROR
    "The cross-built dependencies are missing or incomplete in ZAZUZ_DEPS=${ZAZUZ_DEPS} "
    "(not there: ${_deps_missing}).\n"
    "Run tools/setup.sh (it installs the packages and runs "
    "tools/build-deps.sh ${ZAZUZ_DEPS}), then configure again; "
    "or point -DZAZUZ_DEPS= at a cache that tools/build-deps.sh filled.")
endif()

# _deps_add(NAME FILE [LANG C|CXX] [INCLUDE dirs...] [LINK libs...])
function(_deps_add name file)
  cmake_parse_arguments(D "" "LANG" "INCLUDE;LINK" ${ARGN})
  if(NOT D_LANG)
    set(D_LANG C)
  endif()
  add_library(Deps::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(Deps::${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    IMPORTED_LINK_INTERFACE_LANGUAGES ${D_LANG})
  if(D_INCLUDE)
    set_target_properties(Deps::${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${D_INCLUDE}")
  endif()
  if(D_LINK)
    set_target_properties(Deps::${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${D_LINK}")
  endif()
endfunction()

# zlib.h is in the cross compiler's own include directory: no INCLUDE, which
# would only reorder the system headers. The static libz.a, never libz.dll.a.
_deps_add(zlib       "${_deps_zlib}/lib/libz.a")
_deps_add(jpeg       "${_deps_lib}/libjpeg.a"       INCLUDE "${_deps_inc}")
_deps_add(png        "${_deps_lib}/libpng16.a"      INCLUDE "${_deps_inc}" LINK Deps::zlib)
_deps_add(deflate    "${_deps_lib}/libdeflate.a"    INCLUDE "${_deps_inc}")
_deps_add(tiff       "${_deps_lib}/libtiff.a"       INCLUDE "${_deps_inc}" LINK Deps::jpeg Deps::zlib)
_deps_add(ogg        "${_deps_lib}/libogg.a"        INCLUDE "${_deps_inc}")
_deps_add(vorbis     "${_deps_lib}/libvorbis.a"     INCLUDE "${_deps_inc}" LINK Deps::ogg)
_deps_add(vorbisfile "${_deps_lib}/libvorbisfile.a" INCLUDE "${_deps_inc}" LINK Deps::vorbis)
_deps_add(theora     "${_deps_lib}/libtheoradec.a"  INCLUDE "${_deps_inc}" LINK Deps::ogg)
# The encoder, for tests that make movies.
_deps_add(theoraenc  "${_deps_lib}/libtheoraenc.a"  INCLUDE "${_deps_inc}" LINK Deps::theora Deps::ogg)
# <opus.h> as opus.pc has it, and <opus/opus.h>.
_deps_add(opus       "${_deps_lib}/libopus.a"       INCLUDE "${_deps_inc}/opus" "${_deps_inc}")
_deps_add(opusfile   "${_deps_lib}/libopusfile.a"   INCLUDE "${_deps_inc}/opus" "${_deps_inc}"
                                                    LINK Deps::opus Deps::ogg)
# <btBulletDynamicsCommon.h>; single precision. Link order: Dynamics, then
# Collision, then LinearMath.
_deps_add(bullet     "${_deps_lib}/libBulletDynamics.a" LANG CXX INCLUDE "${_deps_inc}/bullet"
                     LINK "${_deps_lib}/libBulletCollision.a" "${_deps_lib}/libLinearMath.a")

unset(_deps_missing)
unset(_deps_root)
unset(_deps_lib)
unset(_deps_inc)
unset(_deps_zlib)
