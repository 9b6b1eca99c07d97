# The send flows' rules as tables.
tarvo_test(share_send_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SendFlowRulesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadProgressTests.cpp
  LIBS tarvo_share_send_rules tarvo_test_support)

# The send flows end to end over loopback sockets: the controller in a window, driven as a
# person would, against the loopback server.
tarvo_test(share_send_flow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareUploadFlowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareEmitFlowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareMultiSendTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareSendProgressTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareNotificationOptionsTests.cpp
  LIBS tarvo_share_test_support)

# tarvo-share sending the sample project to the loopback server, and what a shared folder's
# archive holds and leaves out.
tarvo_test(share_host_send_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostSendTests.cpp ${CMAKE_CURRENT_LIST_DIR}/ShareHostOutputTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShareHostSharedContentTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShareHostRememberedRecipeTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShareHostFailedSendTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation platform_concurrency tarvo_share_program_fixture
       SQLite::SQLite3)
add_dependencies(share_host_send_tests tarvo-share tarvo-defaults)

# tarvo-share stopped while it sends.
tarvo_test(share_host_interrupt_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostInterruptTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShareHostMultiCancelTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation platform_concurrency tarvo_share_program_fixture)
add_dependencies(share_host_interrupt_tests tarvo-share tarvo-defaults)

# tarvo-share's temporary folder under a test's own TMPDIR: removed however the share ends,
# swept after a killed run, refused when someone else made it.
tarvo_test(share_host_temporary_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostTemporaryFilesTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation tarvo_share_program_fixture)
add_dependencies(share_host_temporary_files_tests tarvo-share tarvo-defaults)

# tarvo-share against a server that says no: refusals, refused tokens, recipes that cannot apply.
tarvo_test(share_host_replies_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostRepliesTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation platform_concurrency tarvo_share_program_fixture)
add_dependencies(share_host_replies_tests tarvo-share tarvo-defaults)

# tarvo-share beside a server slow to suggest: the screen, the steps, the end of a run and
# Ctrl-C never wait for the suggestion; `wait` does.
tarvo_test(share_host_slow_server_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostSlowServerTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation platform_concurrency tarvo_share_program_fixture)
add_dependencies(share_host_slow_server_tests tarvo-share tarvo-defaults)

# Several tarvo-share programs at once on one settings home against two loopback servers: what
# each stores and learns, and where each share goes.
tarvo_test(share_host_concurrent_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareHostConcurrentTests.cpp
  LIBS tarvo_peer tarvo_test_support platform_foundation tarvo_share_program_fixture tarvo_share_model
       tarvo_artifacts SQLite::SQLite3
  TIMEOUT 900)
add_dependencies(share_host_concurrent_tests tarvo-share tarvo-defaults)
