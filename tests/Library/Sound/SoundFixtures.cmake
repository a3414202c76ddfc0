# Sound files made at build time by Debian's encoders (sox, oggenc, opusenc)
# and by the fixture script; shared by the sound tests.
set(ZUZI_SOUND_FIXTURES ${CMAKE_BINARY_DIR}/soundfixtures)
if(NOT TARGET Sound_fixtures)
  add_custom_command(
      OUTPUT ${ZUZI_SOUND_FIXTURES}/stamp
      COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/make-sound-fixtures.py ${ZUZI_SOUND_FIXTURES}
      COMMAND ${CMAKE_COMMAND} -E touch ${ZUZI_SOUND_FIXTURES}/stamp
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-sound-fixtures.py
      COMMENT "Encoding sound test fixtures")
  add_custom_target(Sound_fixtures DEPENDS ${ZUZI_SOUND_FIXTURES}/stamp)
endif()
add_dependencies(${name} Sound_fixtures)
target_compile_definitions(${name} PRIVATE ZUZI_SOUND_FIXTURES="${ZUZI_SOUND_FIXTURES}")
