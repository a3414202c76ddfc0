# The images are written as PNG files.
target_link_libraries(${name} PRIVATE Deps::png)
