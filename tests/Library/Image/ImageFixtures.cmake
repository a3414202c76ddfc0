# The image tests' files, written once per build (make_image_fixtures.py).
if(NOT TARGET Image_fixtures)
  set(image_fixtures ${CMAKE_BINARY_DIR}/imagefixtures)
  add_custom_command(
      OUTPUT ${image_fixtures}/stamp
      COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_image_fixtures.py ${image_fixtures}
              ${PROJECT_SOURCE_DIR}/tools/quovpack.py
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_image_fixtures.py ${PROJECT_SOURCE_DIR}/tools/quovpack.py
      COMMENT "Writing image test fixtures")
  add_custom_target(Image_fixtures DEPENDS ${image_fixtures}/stamp)
endif()
add_dependencies(${name} Image_fixtures)
