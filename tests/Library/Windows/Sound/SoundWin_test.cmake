include(${CMAKE_CURRENT_LIST_DIR}/../../Sound/SoundFixtures.cmake)
# Recording the sink in real time: a loaded machine drops samples and shifts
# the measured tone, so these runs have the machine to themselves.
set(test_run_alone TRUE)
target_link_libraries(${name} PRIVATE winmm ole32)
# The same program on the two fallback outputs (Wine's DLL overrides switch
# XAudio2 2.8, then 2.7 as well, off), on the two the library mixes itself,
# and on the DirectSound device a DirectMusic performance makes.
foreach(output "XAudio2.7|xaudio2_8=d" "DirectSound|xaudio2_8,xaudio2_7=d" "WASAPI|" "waveOut|" "DirectMusic|")
  string(REPLACE "|" ";" parts ${output})
  list(GET parts 0 label)
  list(GET parts 1 overrides)
  string(REPLACE "." "" suffix ${label})
  set(workdir ${CMAKE_BINARY_DIR}/testwork/${name}_${suffix})
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name}_${suffix} COMMAND ${name} WORKING_DIRECTORY ${workdir})
  set_tests_properties(${name}_${suffix} PROPERTIES RESOURCE_LOCK library_window RUN_SERIAL TRUE TIMEOUT ${ZUZI_TEST_TIMEOUT}
      ENVIRONMENT "ZUZI_SOUND_OUTPUT=${label};WINEDLLOVERRIDES=${overrides}\\;mscoree,mshtml="
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|Unhandled exception|Unhandled page fault")
endforeach()
