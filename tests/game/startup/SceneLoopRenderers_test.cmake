target_link_libraries(${name} PRIVATE Deps::png)
