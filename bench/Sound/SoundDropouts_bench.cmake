# The bare loop talks to the endpoint itself; the monitor is recorded with the
# tests' capture (waveIn).
target_link_libraries(${name} PRIVATE winmm ole32 GTest::gtest)
