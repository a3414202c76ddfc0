# The test compiles its own pixel shader with the platform's compiler.
target_link_libraries(${name} PRIVATE d3dcompiler_47)
