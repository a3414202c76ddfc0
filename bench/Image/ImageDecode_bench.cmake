include(${PROJECT_SOURCE_DIR}/tests/Library/Image/ImageFixtures.cmake)
target_compile_definitions(${name} PRIVATE ZUZI_BUILD_DIR="${CMAKE_BINARY_DIR}")
# libspng, cross-built by tools/build-spng.sh into the dependency cache, is a
# peer the PNG decoder is measured against; without it the benchmark says so.
set(_spng "${ZAZUZ_DEPS}/i686/lib/libspng.a")
if(EXISTS "${_spng}")
  target_link_libraries(${name} PRIVATE "${_spng}" Deps::zlib)
  target_compile_definitions(${name} PRIVATE ZUZI_HAVE_SPNG=1 SPNG_STATIC)
endif()
unset(_spng)
