include(${CMAKE_CURRENT_LIST_DIR}/../../Sound/SoundFixtures.cmake)
