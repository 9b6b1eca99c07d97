# The multi-server stack's rows as a part of their own: grouping and folding, the compact rows
# and their badges, and the collapsed rows kept from one drawing to the next.
tarvo_library(tarvo_share_server_rows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerRows.cpp
  LIBS
    tarvo_share_presentation
    tarvo_share_screen_rules
    tarvo_share_model
    tarvo_artifacts
    tarvo_shared
    platform_uikit
    platform_foundation)
