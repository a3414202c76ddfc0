include(${PROJECT_SOURCE_DIR}/tests/Library/Image/ImageFixtures.cmake)
target_compile_definitions(${name} PRIVATE ZUZI_BUILD_DIR="${CMAKE_BINARY_DIR}")
