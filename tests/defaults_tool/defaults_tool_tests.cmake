# The tarvo-defaults tool (hosts/tarvo-defaults) run from its command line.
tarvo_test(defaults_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DefaultsToolTests.cpp
  LIBS platform_foundation tarvo_test_support SQLite::SQLite3)
add_dependencies(defaults_tool_tests tarvo-defaults)
target_compile_definitions(defaults_tool_tests PRIVATE TARVO_DEFAULTS_TOOL="$<TARGET_FILE:tarvo-defaults>")
