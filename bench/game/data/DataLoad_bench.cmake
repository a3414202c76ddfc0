target_link_libraries(${name} PRIVATE ZuziGame)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/game)
