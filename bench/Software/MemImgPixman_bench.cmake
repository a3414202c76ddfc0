# pixman, cross-built by tools/build-pixman.sh into the dependency cache, is
# the peer these draws are measured against; without it the benchmark says so.
set(_pixman "${ZAZUZ_DEPS}/i686/lib/libpixman-1.a")
if(EXISTS "${_pixman}")
  target_include_directories(${name} PRIVATE "${ZAZUZ_DEPS}/i686/include/pixman-1")
  target_link_libraries(${name} PRIVATE "${_pixman}")
  target_compile_definitions(${name} PRIVATE ZUZI_HAVE_PIXMAN=1)
endif()
unset(_pixman)
