# The share's settings, typed: every key of the app group the share screen reads or writes,
# the remembered choices read once per share, and the records it stores.
tarvo_library(tarvo_share_settings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RememberedSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareSettings.cpp
  LIBS
    tarvo_share_rules
    tarvo_share_model
    tarvo_shared
    platform_foundation)
