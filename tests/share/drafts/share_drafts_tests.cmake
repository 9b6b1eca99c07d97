# Each server's draft in a share: the rules a reply, a plan and a remembered choice apply, and the
# person's edits by name, as tables, and the part that keeps the drafts over a scanned project and
# the app group's store.
tarvo_test(share_drafts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareDraftsTests.cpp ${CMAKE_CURRENT_LIST_DIR}/FreshDraftTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraftEditsTests.cpp
  LIBS tarvo_share_drafts tarvo_intake_zip tarvo_test_support)
