# Zuzi.exe and the demo game are built first; the monitor is recorded in real
# time, so the run has the machine to itself.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE winmm Deps::png)
set(test_run_alone TRUE)
