# The movie case encodes its own Theora file.
target_link_libraries(${name} PRIVATE Deps::theoraenc)
# The user-shader case compiles its shaders with the platform's compiler.
target_link_libraries(${name} PRIVATE d3dcompiler_47)
