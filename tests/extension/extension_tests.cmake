# The extension host's objects: type identifiers, item providers and the extension request.
tarvo_test(extension_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtensionTests.cpp
  LIBS platform_extension platform_filesystem platform_concurrency platform_foundation tarvo_test_support)
