# Zuzi.exe and the demo game are built first; screenshots are read by libpng.
add_dependencies(Startup_test demo)
target_link_libraries(${name} PRIVATE Deps::png)
# The replay plays a copy of the demo whose mist stands still (its frames
# then depend on the recorded frames alone).
demo_variant(demo_replay demo-replay
    maps/Field.txt "\nfog ([^ ]+) ([0-9]+) [0-9]+ [0-9]+" "\nfog \\1 \\2 0 0")
add_dependencies(${name} demo_replay)
# A title whose text picture is a black image without alpha over the title's
# picture (the image is written by the test).
demo_variant(demo_black demo-black maps/Title.txt "picture text 2 [^\n]*"
    "picture show 2 \"Picture/black.png\" 320 120 anchor=1 frames=30")
add_dependencies(${name} demo_black)
