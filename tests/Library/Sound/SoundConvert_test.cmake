include(${CMAKE_CURRENT_LIST_DIR}/SoundFixtures.cmake)
# The reference decodes call vorbisfile and opusfile themselves.
target_link_libraries(${name} PRIVATE Deps::vorbisfile Deps::opusfile)
