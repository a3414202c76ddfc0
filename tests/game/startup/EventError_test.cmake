# Zuzi.exe is built first; screenshots are read by libpng.
add_dependencies(${name} Zuzi)
target_link_libraries(${name} PRIVATE Deps::png)
