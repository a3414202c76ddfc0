# The stand-in MIDI player, built beside the test programs: the game loads it
# from its executable's folder.
if(NOT TARGET GuruGuruSMF4StandIn)
  add_library(GuruGuruSMF4StandIn SHARED ${PROJECT_SOURCE_DIR}/tests/Support/GuruGuruSMF4StandIn.cpp
                                         ${PROJECT_SOURCE_DIR}/tests/Support/GuruGuruSMF4StandIn.def)
  set_target_properties(GuruGuruSMF4StandIn PROPERTIES OUTPUT_NAME GuruGuruSMF4 PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
add_dependencies(${name} GuruGuruSMF4StandIn)
