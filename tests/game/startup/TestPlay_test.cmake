# Zuzi.exe and the demo game are built first; the frame rate is measured in
# real time, so the run has the machine to itself.
add_dependencies(${name} demo)
set(test_run_alone TRUE)
