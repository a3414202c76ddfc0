include(${CMAKE_CURRENT_LIST_DIR}/ImageFixtures.cmake)
