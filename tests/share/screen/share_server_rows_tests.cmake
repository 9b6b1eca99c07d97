# The server rows as a part of their own, drawn into a stack without a controller: groups and
# folding, the rows kept between drawings, the scripts worked out per draft, and the taps.
tarvo_test(share_server_rows_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerRowsTests.cpp
  LIBS tarvo_share_server_rows platform_concurrency)
