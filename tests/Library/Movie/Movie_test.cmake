# Movies are encoded by the tests themselves.
target_link_libraries(${name} PRIVATE Deps::theoraenc)
