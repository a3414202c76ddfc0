include(${PROJECT_SOURCE_DIR}/tests/Library/Image/ImageFixtures.cmake)
target_link_libraries(${name} PRIVATE ole32)
