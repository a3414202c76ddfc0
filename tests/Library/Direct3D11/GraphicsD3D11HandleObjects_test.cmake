# The movie case encodes its own Theora file.
target_link_libraries(${name} PRIVATE Deps::theoraenc)
