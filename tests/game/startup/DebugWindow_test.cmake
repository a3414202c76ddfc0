# The debug window's dialog comes from the player's resources.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/game/startup/DebugWindow.rc)
