# The bare loop talks to the endpoint itself; the monitor is recorded through waveIn.
target_link_libraries(${name} PRIVATE winmm ole32)
