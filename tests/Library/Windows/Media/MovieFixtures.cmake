# Movies made at build time by ffmpeg (tools/moviefixtures.sh), with ffmpeg's
# decode of the frames the tests compare; shared by the movie tests.
set(ZUZI_MOVIE_FIXTURES ${CMAKE_BINARY_DIR}/moviefixtures)
if(NOT TARGET Movie_fixtures)
  add_custom_command(
      OUTPUT ${ZUZI_MOVIE_FIXTURES}/stamp
      COMMAND ${PROJECT_SOURCE_DIR}/tools/moviefixtures.sh ${ZUZI_MOVIE_FIXTURES}
      COMMAND ${CMAKE_COMMAND} -E touch ${ZUZI_MOVIE_FIXTURES}/stamp
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/moviefixtures.sh ${PROJECT_SOURCE_DIR}/tools/quovpack.py
      COMMENT "Encoding movie test fixtures")
  add_custom_target(Movie_fixtures DEPENDS ${ZUZI_MOVIE_FIXTURES}/stamp)
endif()
add_dependencies(${name} Movie_fixtures)
target_compile_definitions(${name} PRIVATE ZUZI_MOVIE_FIXTURES="${ZUZI_MOVIE_FIXTURES}")
