# Tests of the platform foundation: text, JSON, URLs, encodings, property lists, defaults stores,
# paths and bundle, collation, and its libraries apart (dates, regular expressions, whole-file
# writes).
add_executable(foundation_defaults_writer ${CMAKE_CURRENT_LIST_DIR}/DefaultsWriterHelper.cpp)
target_link_libraries(foundation_defaults_writer PRIVATE platform_foundation)

tarvo_test(foundation_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JsonTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UrlTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncodingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyListTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserDefaultsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PathsBundleTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunTemporaryFolderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileDataTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RobustnessTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CollationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateFormatterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegexTests.cpp
  LIBS platform_dateformatter platform_regex platform_filedata platform_foundation tarvo_test_support)
add_dependencies(foundation_tests foundation_defaults_writer)
target_compile_definitions(foundation_tests PRIVATE
    FOUNDATION_DEFAULTS_WRITER="$<TARGET_FILE:foundation_defaults_writer>")

# Reading texts that once took minutes; the limit is for a hang, the cases take under a second.
tarvo_test(foundation_json_scale_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonScaleTests.cpp
  LIBS platform_foundation
  TIMEOUT 60)
