# The activity widget: its timeline provider and its views (with golden text dumps).
tarvo_test(widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TarvoProviderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetViewTests.cpp
  LIBS tarvo_widgets platform_widgetkit platform_dateformatter platform_foundation tarvo_test_support)

# The built tarvo-widgets program, its demo script and its HTML card in a browser.
tarvo_test(widgets_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WidgetsHostTests.cpp
  LIBS tarvo_widgets platform_foundation tarvo_test_support)
add_dependencies(widgets_host_tests tarvo-widgets tarvo-defaults)
target_compile_definitions(widgets_host_tests PRIVATE
  TARVO_WIDGETS_EXE="$<TARGET_FILE:tarvo-widgets>"
  TARVO_DEFAULTS_EXE="$<TARGET_FILE:tarvo-defaults>")
