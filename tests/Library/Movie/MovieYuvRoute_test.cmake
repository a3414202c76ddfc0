# An Ogg Theora movie made at build time by Debian's ffmpeg, and ffmpeg's own
# decodes of its frames as RGB24: with the studio-range BT.601 a player
# shows, and with the full-range rule (nearest chroma) of the YUV filter.
find_program(ZUZI_FFMPEG ffmpeg REQUIRED)
set(movie_fixtures ${CMAKE_BINARY_DIR}/moviefixtures)
add_custom_command(
    OUTPUT ${movie_fixtures}/route.ogv ${movie_fixtures}/route_studio.rgb ${movie_fixtures}/route_full.rgb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${movie_fixtures}
    COMMAND ${ZUZI_FFMPEG} -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=10 -frames:v 6
            -c:v libtheora -q:v 10 ${movie_fixtures}/route.ogv
    COMMAND ${ZUZI_FFMPEG} -hide_banner -loglevel error -y -i ${movie_fixtures}/route.ogv -f rawvideo
            -pix_fmt rgb24 ${movie_fixtures}/route_studio.rgb
    COMMAND ${ZUZI_FFMPEG} -hide_banner -loglevel error -y -i ${movie_fixtures}/route.ogv -vf
            scale=in_range=full:out_range=full:in_color_matrix=bt601:flags=neighbor+full_chroma_int+accurate_rnd,format=rgb24
            -f rawvideo ${movie_fixtures}/route_full.rgb
    COMMENT "Encoding the movie route fixture with ffmpeg")
add_custom_target(${name}_fixtures DEPENDS ${movie_fixtures}/route.ogv)
add_dependencies(${name} ${name}_fixtures)
target_compile_definitions(${name} PRIVATE ZUZI_MOVIE_FIXTURES="${movie_fixtures}")
