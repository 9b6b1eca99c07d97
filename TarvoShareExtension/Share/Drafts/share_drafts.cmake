# Each server's draft in a share: the draft a server starts with, the rules that decide it from a
# server's reply, the project's plans and its remembered choice of servers, the person's edits of
# the screen's draft by name, and the part that keeps every copy of them, the stored ones with it.
# It reads the insight and the settings, never the screen.
tarvo_library(tarvo_share_drafts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FreshDraft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraftRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraftEdits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareDrafts.cpp
  LIBS
    tarvo_share_insight
    tarvo_share_settings
    tarvo_share_smart_rules
    tarvo_share_rules
    tarvo_share_model
    tarvo_artifacts
    tarvo_shared
    platform_foundation)
