# The user-shader case compiles its own pixel shader.
target_link_libraries(${name} PRIVATE d3dcompiler_47)
