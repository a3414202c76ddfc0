# One test maximises the window on the shared desktop and reads the display
# back: no other test may put a window over it.
set(test_run_alone TRUE)
target_link_libraries(${name} PRIVATE Deps::png)
