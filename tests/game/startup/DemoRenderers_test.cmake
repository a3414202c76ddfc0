# Zuzi.exe and the demo game are built first; screenshots are read by libpng.
# The field's mist drifts with time, so the comparison plays a copy of the
# demo's data whose mist stands still: both renderers then draw one frame.
add_dependencies(${name} demo)
target_link_libraries(${name} PRIVATE Deps::png)
set(still_src ${CMAKE_CURRENT_BINARY_DIR}/demo-still-src)
file(GLOB_RECURSE still_sources RELATIVE ${CMAKE_SOURCE_DIR}/demo/src CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/demo/src/*.txt ${CMAKE_SOURCE_DIR}/demo/src/*.zev)
set(still_files)
foreach(source ${still_sources})
  configure_file(${CMAKE_SOURCE_DIR}/demo/src/${source} ${still_src}/${source} COPYONLY)
  list(APPEND still_files ${still_src}/${source})
endforeach()
file(READ ${CMAKE_SOURCE_DIR}/demo/src/maps/Field.txt field)
string(REGEX REPLACE "\nfog ([^ ]+) ([0-9]+) [0-9]+ [0-9]+" "\nfog \\1 \\2 0 0" field "${field}")
file(WRITE ${still_src}/maps/Field.txt "${field}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/out/demo-still/Data/MapData/Field.map
    COMMAND ${CMAKE_BINARY_DIR}/zzbuild/zzbuild data ${still_src} ${CMAKE_BINARY_DIR}/out/demo-still/Data/
    DEPENDS ${still_files} zzbuild ${CMAKE_BINARY_DIR}/zzbuild/zzbuild
    COMMENT "Demo with a still mist: game data")
add_custom_target(demo_still DEPENDS ${CMAKE_BINARY_DIR}/out/demo-still/Data/MapData/Field.map)
add_dependencies(${name} demo_still)
