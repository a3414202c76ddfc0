# About 100 MB of files and the same files packed, made once when the
# benchmark is built (the LZ packing takes a few minutes).
set(bench_data ${CMAKE_BINARY_DIR}/bench_archive)
add_custom_command(
    OUTPUT ${bench_data}/stamp
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_archive_bench.py ${PROJECT_SOURCE_DIR}/tools/quovpack.py ${bench_data}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/quovpack.py ${CMAKE_CURRENT_LIST_DIR}/make_archive_bench.py
    COMMENT "Making the archive benchmark's data")
add_custom_target(ArchiveRead_bench_data DEPENDS ${bench_data}/stamp)
add_dependencies(${name} ArchiveRead_bench_data)
