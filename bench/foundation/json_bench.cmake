# Reading JSON objects of many keys, beside the library's own ordered object as the peer.
tarvo_bench(json_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonParseBench.cpp
  LIBS platform_foundation)
