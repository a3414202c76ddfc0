target_link_libraries(${name} PRIVATE ZuziGame)
add_dependencies(${name} demo)
