# Stand-ins for the Cubism core, one per variant: all entry points, some left
# out, or a library that refuses to load. Each variant's .def is written from
# the stand-in's own list of entry points.
set(live2dStandIn ${PROJECT_SOURCE_DIR}/tests/Support/Live2DCoreStandIn.cpp)
file(STRINGS ${live2dStandIn} live2dLines REGEX "X\\(csm")
string(REGEX MATCHALL "X\\(csm[A-Za-z]+\\)" live2dEntries "${live2dLines}")
list(TRANSFORM live2dEntries REPLACE "X\\((.*)\\)" "\\1")
set(live2dVariants
    full: noreset:csmResetDrawableDynamicFlags noversions:csmGetVersion,csmGetLatestMocVersion
    nolatest:csmGetLatestMocVersion nomasks:csmGetDrawableMasks refuses:)
foreach(variant ${live2dVariants})
  string(REPLACE ":" ";" parts "${variant}:")
  list(GET parts 0 variantName)
  list(GET parts 1 omitted)
  string(REPLACE "," ";" omitted "${omitted}")
  set(def "EXPORTS\n")
  foreach(entry ${live2dEntries})
    if(NOT entry IN_LIST omitted)
      string(APPEND def "  ${entry}\n")
    endif()
  endforeach()
  set(defFile ${CMAKE_CURRENT_BINARY_DIR}/live2d/${variantName}.def)
  file(CONFIGURE OUTPUT ${defFile} CONTENT "${def}")
  set(target Live2DCoreStandIn_${variantName})
  if(NOT TARGET ${target})
    add_library(${target} SHARED ${live2dStandIn} ${defFile})
    if(variantName STREQUAL "refuses")
      target_compile_definitions(${target} PRIVATE REFUSE_LOAD)
    endif()
    # Each in its own folder under the one name the manager loads.
    set_target_properties(${target} PROPERTIES OUTPUT_NAME Live2DCubismCore PREFIX ""
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/live2d/${variantName}
                          ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/live2d/${variantName})
  endif()
  add_dependencies(${name} ${target})
endforeach()
target_compile_definitions(${name} PRIVATE ZUZI_LIVE2D_STANDINS="${CMAKE_CURRENT_BINARY_DIR}/live2d")
