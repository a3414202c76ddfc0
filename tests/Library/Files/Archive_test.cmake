# Archives and streams made by the independent writer, decoded by the test.
set(fixtures ${CMAKE_BINARY_DIR}/archive)
add_custom_command(
    OUTPUT ${fixtures}/stamp
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/data/archive/make_fixtures.py
            ${PROJECT_SOURCE_DIR}/tools/quovpack.py ${fixtures}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/quovpack.py ${CMAKE_CURRENT_SOURCE_DIR}/data/archive/make_fixtures.py
    COMMENT "Packing archive test fixtures")
add_custom_target(Archive_fixtures DEPENDS ${fixtures}/stamp)
add_dependencies(Archive_test Archive_fixtures)
