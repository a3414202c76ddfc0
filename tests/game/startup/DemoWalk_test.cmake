# Zuzi.exe and the demo game are built first; screenshots are read by
# libpng. The null sink's monitor is recorded in real time, so the run has
# the machine to itself.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE winmm Deps::png)
set(test_run_alone TRUE)
# ffmpeg's decode of every frame of the demo's H.264 screen, in the studio
# range of the CPU route and in the full range of the device's YUV filter.
set(signal ${CMAKE_BINARY_DIR}/out/demo/Data/Movie/signal_loop.mp4)
set(signal_frames ${CMAKE_CURRENT_BINARY_DIR}/demo-signal.bgra)
add_custom_command(OUTPUT ${signal_frames} ${signal_frames}.full
    COMMAND ffmpeg -hide_banner -loglevel error -y -i ${signal} -f rawvideo -pix_fmt bgra ${signal_frames}
    COMMAND ffmpeg -hide_banner -loglevel error -y -i ${signal}
        -vf scale=in_range=full:out_range=full:in_color_matrix=bt601:flags=neighbor+full_chroma_int+accurate_rnd,format=bgra
        -f rawvideo ${signal_frames}.full
    DEPENDS ${signal} demo
    COMMENT "Decoding the demo's H.264 screen with ffmpeg"
    VERBATIM)
add_custom_target(DemoWalk_signal_frames DEPENDS ${signal_frames})
add_dependencies(${name} DemoWalk_signal_frames)
target_compile_definitions(${name} PRIVATE ZUZI_DEMO_SIGNAL_FRAMES="${signal_frames}"
                                           ZUZI_DEMO_SIGNAL_FRAMES_FULL="${signal_frames}.full")
# The player's Direct3D 9 device is lost in the house.
include(${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDevice.cmake)
