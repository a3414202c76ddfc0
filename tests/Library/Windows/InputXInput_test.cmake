# The stand-in pad library, built beside the tests and loaded only by this test.
if(NOT TARGET XInputStandIn)
  add_library(XInputStandIn SHARED ${PROJECT_SOURCE_DIR}/tests/Support/XInputStandIn.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/Support/XInputStandIn.def)
  set_target_properties(XInputStandIn PROPERTIES OUTPUT_NAME xinput1_4 PREFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/standin)
endif()
add_dependencies(${name} XInputStandIn)
target_compile_definitions(${name} PRIVATE ZUZI_XINPUT_STANDIN="${CMAKE_BINARY_DIR}/standin/xinput1_4.dll")
# Wine prefers its own xinput1_4.dll; this test takes the native one.
set(test_environment "WINEDLLOVERRIDES=xinput1_4=n\\;mscoree,mshtml=")
