# The share screen's rules as tables.
tarvo_test(share_screen_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DraftBindingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenRulesTests.cpp
  LIBS tarvo_share_screen_rules)

# The share screen as one state through the controller in a window, driven against the
# loopback server: what each edit shows, what the servers are asked, what stays chosen.
tarvo_test(share_one_state_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareOneStateTests.cpp
  LIBS tarvo_share_test_support tarvo_intake_zip
  # A bound for a stalled screen, not a figure: under a sanitizer on a loaded machine the
  # longest of these tests has taken over five minutes.
  TIMEOUT 900)
