# The share screen's rules that need no window: which draft field each control edits, badge
# texts, keyboard arithmetic, the screen's roles and the small builders of its recurring views.
tarvo_library(tarvo_share_screen_rules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenRoles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DraftBinding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BadgeText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardAvoidance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareScreenBuilders.cpp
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
