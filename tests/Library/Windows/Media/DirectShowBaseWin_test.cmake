include(${CMAKE_CURRENT_LIST_DIR}/../../Sound/SoundFixtures.cmake)
target_link_libraries(${name} PRIVATE ole32)
