# Zuzi.exe and the demo game are built first; screenshots are read by libpng.
add_dependencies(Startup_test demo)
target_link_libraries(${name} PRIVATE Deps::png)
