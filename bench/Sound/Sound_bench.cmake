# A 60-second Vorbis file, encoded once when the benchmark is built.
set(bench_ogg ${CMAKE_BINARY_DIR}/soundbench/music60.ogg)
add_custom_command(
    OUTPUT ${bench_ogg}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/soundbench
    COMMAND sox -q -n -r 44100 -c 2 -b 16 -t wavpcm ${CMAKE_BINARY_DIR}/soundbench/music60.wav
            synth 60 pluck 220 pluck 330 tremolo 3 vol 0.5
    COMMAND oggenc -Q -q 5 -o ${bench_ogg} ${CMAKE_BINARY_DIR}/soundbench/music60.wav
    COMMENT "Encoding the sound benchmark's music")
add_custom_target(Sound_bench_data DEPENDS ${bench_ogg})
add_dependencies(${name} Sound_bench_data)
target_compile_definitions(${name} PRIVATE ZUZI_BENCH_OGG="${bench_ogg}")
target_link_libraries(${name} PRIVATE Deps::vorbisfile)
