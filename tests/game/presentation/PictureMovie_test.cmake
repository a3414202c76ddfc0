# Pictures write PNG files; movies are encoded by the test itself.
target_link_libraries(${name} PRIVATE Deps::png Deps::theoraenc)
# The H.264 movie comes from the movie fixtures made by ffmpeg.
include(${PROJECT_SOURCE_DIR}/tests/Library/Windows/Media/MovieFixtures.cmake)
