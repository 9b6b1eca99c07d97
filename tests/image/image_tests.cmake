# The in-memory bitmap and its JPEG encoding.
tarvo_test(image_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageTests.cpp
  LIBS platform_image)
