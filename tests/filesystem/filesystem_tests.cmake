# The file layer: the directory walk, folders held open, file handles and mapped reads, copies and
# atomic writes.
tarvo_test(filesystem_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileSystemTests.cpp
  LIBS platform_filesystem platform_foundation tarvo_test_support)
