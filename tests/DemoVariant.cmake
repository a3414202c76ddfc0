# A copy of the demo game's data sources with texts replaced, built into
# out/DIR/Data by the target; a test copies the changed data files over a
# demo folder. demo_variant(TARGET DIR [FILE REGEX REPLACEMENT]...)
function(demo_variant target dir)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${dir}-src)
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_SOURCE_DIR}/demo/src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/demo/src/*.txt ${CMAKE_SOURCE_DIR}/demo/src/*.zev)
  set(files)
  foreach(source ${sources})
    configure_file(${CMAKE_SOURCE_DIR}/demo/src/${source} ${src}/${source} COPYONLY)
    list(APPEND files ${src}/${source})
  endforeach()
  set(edits ${ARGN})
  while(edits)
    list(POP_FRONT edits file regex replacement)
    file(READ ${src}/${file} text)
    string(REGEX REPLACE "${regex}" "${replacement}" text "${text}")
    file(WRITE ${src}/${file} "${text}")
  endwhile()
  set(out ${CMAKE_BINARY_DIR}/out/${dir}/Data/BasicData/Game.dat)
  add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_BINARY_DIR}/zzbuild/zzbuild data ${src} ${CMAKE_BINARY_DIR}/out/${dir}/Data/
      DEPENDS ${files} zzbuild ${CMAKE_BINARY_DIR}/zzbuild/zzbuild
      COMMENT "Demo variant ${dir}: game data")
  add_custom_target(${target} DEPENDS ${out})
endfunction()
