# The stand-in that makes a running program's Direct3D 9 device lost
# (Support/D3D9LostDevice.h), built once beside the tests, for the test ${name}.
if(NOT TARGET D3D9LostDeviceStandIn)
  add_library(D3D9LostDeviceStandIn SHARED ${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDeviceStandIn.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/Support/D3D9LostDeviceStandIn.def)
  target_link_libraries(D3D9LostDeviceStandIn PRIVATE d3d9)
  set_target_properties(D3D9LostDeviceStandIn PROPERTIES OUTPUT_NAME d3d9lost PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
endif()
add_dependencies(${name} D3D9LostDeviceStandIn)
target_compile_definitions(${name} PRIVATE ZUZI_D3D9_LOST_DEVICE="${CMAKE_BINARY_DIR}/standin/d3d9lost.dll")
