# The share screen's rules that need no window: which draft field each control edits, badge
# texts, keyboard arithmetic, the screen's roles, the small builders of its recurring views and
# whom a Send goes to.
tarvo_library(tarvo_share_screen_rules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenRoles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraftBinding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BadgeText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardAvoidance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenBuilders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareState.cpp
  LIBS
    tarvo_share_rules
    tarvo_share_model
    tarvo_shared
    platform_uikit
    platform_regex
    platform_foundation)

# The screen's keyboard follower: the scroll view's inset under the keyboard and the field being
# edited kept in view, given the window and the main queue.
tarvo_library(tarvo_share_keyboard
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyboardFollower.cpp
  LIBS
    tarvo_share_screen_rules
    platform_uikit
    platform_concurrency)

# The screen's view: each control made once with its role, styled and placed in the form, its
# events connected to the coordinator's actions, and the drawing steps that show given values.
tarvo_library(tarvo_share_screen_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenView+Cards.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenView+Drawing.cpp
  LIBS
    tarvo_share_server_rows
    tarvo_share_keyboard
    tarvo_share_presentation
    tarvo_share_screen_rules
    tarvo_share_send_rules
    tarvo_share_smart_rules
    tarvo_share_linked
    tarvo_share_rules
    tarvo_share_model
    tarvo_artifacts
    tarvo_shared
    platform_uikit
    platform_foundation)

# The share read at one moment (ShareReading): the hero's, the dock's and the status's texts, the
# screen model's facts, the mood and whom a Send goes to, worked out from the state and the parts.
tarvo_library(tarvo_share_reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareReading.cpp
  LIBS
    tarvo_share_presentation
    tarvo_share_screen_rules
    tarvo_share_insight
    tarvo_share_dispatch
    tarvo_share_send_rules
    tarvo_share_rules
    tarvo_share_model
    tarvo_intake
    tarvo_shared
    platform_uikit
    platform_foundation)
