# The project insight as a part of its own: the scan of real items, the tickets set aside, the
# servers' recommendations over the loopback server, the plans and the memory through its store.
tarvo_test(share_insight_part_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProjectInsightTests.cpp
  LIBS tarvo_share_insight tarvo_intake_zip tarvo_peer tarvo_test_support)
