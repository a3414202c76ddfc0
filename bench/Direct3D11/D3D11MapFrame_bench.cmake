# The demo game, built by the demo target, and the game code that runs it.
target_link_libraries(${name} PRIVATE ZuziGame)
add_dependencies(${name} demo)
