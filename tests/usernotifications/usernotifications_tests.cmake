# The notification platform stand-in: content, sounds, and the delivery of one push through an
# extension.
tarvo_test(usernotifications_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UserNotificationsTests.cpp
  LIBS platform_usernotifications platform_foundation)
