include(${PROJECT_SOURCE_DIR}/tests/Library/Image/ImageFixtures.cmake)
