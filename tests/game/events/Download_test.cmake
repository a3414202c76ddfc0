# The test serves HTTP itself on the loopback address.
target_link_libraries(${name} PRIVATE ws2_32)
