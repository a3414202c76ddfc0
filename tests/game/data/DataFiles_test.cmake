# An archive packed by the independent writer (see Archive_test.cmake).
add_dependencies(${name} Archive_fixtures)
