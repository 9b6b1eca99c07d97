# The smart-share memory of presets: the store, what it learns from a share, how it scores.
tarvo_test(smart_share_memory_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SmartShareLearningTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemoryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartShareScoringTests.cpp
  LIBS
    tarvo_artifacts
    tarvo_test_support)
