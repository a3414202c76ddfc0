include(${CMAKE_CURRENT_LIST_DIR}/MovieFixtures.cmake)
