# Compiles its one-line peer shaders at run time.
target_link_libraries(${name} PRIVATE d3d11 d3dcompiler_47 psapi)
