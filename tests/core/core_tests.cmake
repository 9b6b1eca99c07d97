# The code the programs share: transfer progress and the receptionist emit client (against the
# loopback server), the push settings and their sound policy (through the notification service
# that applies it), and the widget's activity feed.
tarvo_test(core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PushSharedTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PushSoundPolicyTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReceptionistClientTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferProgressTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetEventStoreTests.cpp
  LIBS
    tarvo_transfer
    tarvo_shared
    tarvo_notification
    tarvo_widgets
    tarvo_peer
    tarvo_test_support)
