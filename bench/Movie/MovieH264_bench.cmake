# A 640 x 480 H.264 movie, made at build time by Debian's ffmpeg.
find_program(ZUZI_FFMPEG ffmpeg REQUIRED)
set(_movie ${CMAKE_CURRENT_BINARY_DIR}/h264_640x480.mp4)
add_custom_command(OUTPUT ${_movie}
    COMMAND ${ZUZI_FFMPEG} -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=4
            -c:v libx264 -bf 0 -pix_fmt yuv420p -preset fast -crf 20 ${_movie}
    COMMENT "Encoding the H.264 benchmark movie with ffmpeg"
    VERBATIM)
add_custom_target(${name}_movie DEPENDS ${_movie})
add_dependencies(${name} ${name}_movie)
target_compile_definitions(${name} PRIVATE ZUZI_BENCH_MOVIE="${_movie}")
unset(_movie)
