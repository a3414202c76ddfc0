include(${CMAKE_CURRENT_LIST_DIR}/SoundFixtures.cmake)
# The reference decodes call vorbisfile and opusfile themselves.
target_link_libraries(${name} PRIVATE Deps::vorbisfile Deps::opusfile)
# Inputs the fuzz target found, kept as its seeds.
target_compile_definitions(${name} PRIVATE ZUZI_SOUND_FINDINGS="${CMAKE_CURRENT_LIST_DIR}/fuzz/findings/sound")
