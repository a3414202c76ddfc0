include(${CMAKE_CURRENT_LIST_DIR}/MovieFixtures.cmake)
# The null sink's monitor is recorded in real time, so the run has the
# machine to itself.
target_link_libraries(${name} PRIVATE winmm)
set(test_run_alone TRUE)
