# Zuzi.exe and the demo game are built first; screenshots are read by libpng.
# The field's mist drifts with time, so the comparison plays a copy of the
# demo's data whose mist stands still: both renderers then draw one frame.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE Deps::png)
demo_variant(demo_still demo-still maps/Field.txt "\nfog ([^ ]+) ([0-9]+) [0-9]+ [0-9]+" "\nfog \\1 \\2 0 0")
add_dependencies(${name} demo_still)
# The player's Direct3D 9 device is lost on the way.
include(${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDevice.cmake)
