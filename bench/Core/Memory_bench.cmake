# mimalloc, cross-built by tools/build-mimalloc.sh into the dependency cache,
# is a peer the heap is measured against; without it the benchmark says so.
set(_mimalloc "${ZAZUZ_DEPS}/i686/lib/libmimalloc.a")
if(EXISTS "${_mimalloc}")
  target_link_libraries(${name} PRIVATE "${_mimalloc}" psapi advapi32 bcrypt)
  target_compile_definitions(${name} PRIVATE ZUZI_HAVE_MIMALLOC=1)
endif()
unset(_mimalloc)
