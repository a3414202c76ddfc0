include(${CMAKE_CURRENT_LIST_DIR}/../../Sound/SoundFixtures.cmake)
# The stand-in ASIO driver, built beside the test programs and registered by
# the test in its own Wine prefix.
if(NOT TARGET AsioStandIn)
  add_library(AsioStandIn SHARED ${PROJECT_SOURCE_DIR}/tests/Support/AsioStandIn.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/Support/AsioStandIn.def)
  target_include_directories(AsioStandIn PRIVATE ${PROJECT_SOURCE_DIR}/Source/Library)
  target_link_libraries(AsioStandIn PRIVATE ole32 uuid)
  set_target_properties(AsioStandIn PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
add_dependencies(${name} AsioStandIn)
target_link_libraries(${name} PRIVATE ole32 advapi32)
