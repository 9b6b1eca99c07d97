# The harness every share test stands on.
tarvo_library(tarvo_share_test_support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareTestEnvironment.cpp
  LIBS tarvo_share_controller tarvo_peer tarvo_test_support platform_uikit)

# tarvo-share: the command line, and the program end to end on the sample project.
tarvo_test(share_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostTests.cpp ${CMAKE_CURRENT_LIST_DIR}/ShareHelpRolesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareHostScreenChoicesTests.cpp
  LIBS tarvo_share_host tarvo_share_test_support tarvo_test_support tarvo_share_program_fixture
  # A bound for a stalled program, not a figure: under a sanitizer on a loaded machine the longest
  # of these tests has taken over five minutes.
  TIMEOUT 900)
add_dependencies(share_host_tests tarvo-share tarvo-defaults)
