# Mask images are written as PNG files to load.
target_link_libraries(${name} PRIVATE Deps::png)
