# The DDS fixtures and what they decode to.
include(${CMAKE_CURRENT_LIST_DIR}/../Image/ImageFixtures.cmake)
