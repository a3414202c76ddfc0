# Pictures write PNG files; movies are encoded by the test itself.
target_link_libraries(${name} PRIVATE Deps::png Deps::theoraenc)
