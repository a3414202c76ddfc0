# libyuv, cross-built by tools/build-libyuv.sh into the dependency cache, is
# the peer the frame converters are measured against; without it the
# benchmark prints only its own times.
set(_libyuv "${ZAZUZ_DEPS}/i686/lib/libyuv.a")
if(EXISTS "${_libyuv}")
  target_include_directories(${name} PRIVATE "${ZAZUZ_DEPS}/i686/include")
  target_link_libraries(${name} PRIVATE "${_libyuv}")
  target_compile_definitions(${name} PRIVATE ZUZI_HAVE_LIBYUV=1)
endif()
unset(_libyuv)
