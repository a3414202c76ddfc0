# It starts the back end through the tests' Direct3D 11 support, which is
# written for gtest.
target_link_libraries(${name} PRIVATE GTest::gtest)
