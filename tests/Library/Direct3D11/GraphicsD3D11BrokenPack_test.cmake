# The built-in base shader pack with entry 30 (textured pixel shader 9)
# damaged, linked in place of the library's own.
set(damaged ${CMAKE_BINARY_DIR}/damaged-shaders)
set(basePack ${CMAKE_BINARY_DIR}/Source/Library/shaders/base.pack)
add_custom_command(OUTPUT ${damaged}/BasePack.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${damaged}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/Library/Direct3D11/data/damage_shader_pack.py ${basePack} 258 30
            ${damaged}/base.pack
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/quovpack.py blob ${damaged}/base.pack ${damaged}/BasePack.cpp
            --cxx Graphics_D3D11_BasePackText
    DEPENDS ${basePack} ${CMAKE_CURRENT_SOURCE_DIR}/Library/Direct3D11/data/damage_shader_pack.py
            ${PROJECT_SOURCE_DIR}/tools/quovpack.py
    COMMENT "Damaging a copy of the base shader pack")
target_sources(${name} PRIVATE ${damaged}/BasePack.cpp)
