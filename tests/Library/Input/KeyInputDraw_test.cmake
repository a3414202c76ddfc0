# The font tests' canvas helpers include the PNG reader.
target_link_libraries(${name} PRIVATE Deps::png)
