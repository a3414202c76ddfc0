# Zuzi.exe and the demo game are built first; screenshots are read by libpng.
# The field's mist drifts with time, so the comparison plays a copy of the
# demo's data whose mist stands still: both renderers then draw one frame.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE Deps::png)
demo_variant(demo_still demo-still maps/Field.txt "\nfog ([^ ]+) ([0-9]+) [0-9]+ [0-9]+" "\nfog \\1 \\2 0 0")
add_dependencies(${name} demo_still)
# The stand-in that makes the player's Direct3D 9 device lost, loaded into
# its process by the test.
if(NOT TARGET D3D9LostDeviceStandIn)
  add_library(D3D9LostDeviceStandIn SHARED ${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDeviceStandIn.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDeviceStandIn.def)
  target_link_libraries(D3D9LostDeviceStandIn PRIVATE d3d9)
  set_target_properties(D3D9LostDeviceStandIn PROPERTIES OUTPUT_NAME d3d9lost PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
endif()
add_dependencies(${name} D3D9LostDeviceStandIn)
target_compile_definitions(${name} PRIVATE ZUZI_D3D9_LOST_DEVICE="${CMAKE_BINARY_DIR}/standin/d3d9lost.dll")
