# The demo's data files are built first.
add_dependencies(DemoData_test demo)
