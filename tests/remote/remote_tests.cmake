# The remote client's REST API and job submission against the loopback server.
tarvo_test(remote_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RemoteAPITests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JobsAPITests.cpp
  LIBS
    tarvo_remote
    tarvo_peer
    platform_net
    platform_concurrency
    platform_foundation)
