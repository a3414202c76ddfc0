# Zuzi.exe and the demo game are built first; the demo's data is packed into
# archives at build time.
set(packs ${CMAKE_BINARY_DIR}/damaged-demo)
add_custom_command(OUTPUT ${packs}/whole.quov ${packs}/damaged-file.quov ${packs}/damaged-title.quov
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/game/startup/data/pack_demo.py ${CMAKE_BINARY_DIR}/out/demo/Data
            ${packs} ${PROJECT_SOURCE_DIR}/tools/quovpack.py
    DEPENDS demo ${CMAKE_BINARY_DIR}/out/demo/Data/BasicData/Game.dat
            ${CMAKE_CURRENT_SOURCE_DIR}/game/startup/data/pack_demo.py ${PROJECT_SOURCE_DIR}/tools/quovpack.py
    COMMENT "Packing the demo's data into archives")
add_custom_target(DamagedDemoPacks DEPENDS ${packs}/whole.quov ${packs}/damaged-file.quov ${packs}/damaged-title.quov)
add_dependencies(${name} demo DamagedDemoPacks)
target_compile_definitions(${name} PRIVATE ZUZI_DEMO_PACKS="${packs}")
