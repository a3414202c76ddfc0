# Pictures are saved and compared as PNG.
target_link_libraries(${name} PRIVATE Deps::png)
