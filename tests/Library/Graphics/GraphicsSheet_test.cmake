# Saved screens are read back with libpng.
target_link_libraries(${name} PRIVATE Deps::png)
