# Zuzi.exe and the demo game are built first; screenshots are read by
# libpng. The null sink's monitor is recorded in real time, so the run has
# the machine to itself.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE winmm Deps::png)
set(test_run_alone TRUE)
