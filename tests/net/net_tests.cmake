# The URL-session stand-in over real loopback sockets.
tarvo_test(net_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/URLSessionTests.cpp
  LIBS tarvo_peer platform_net platform_concurrency platform_foundation)
