# The test opens its own loopback sockets.
target_link_libraries(Network_test PRIVATE ws2_32)
