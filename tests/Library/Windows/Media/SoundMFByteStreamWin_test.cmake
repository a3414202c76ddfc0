# Media Foundation is called directly to start it and to make results.
target_link_libraries(${name} PRIVATE mfplat)
