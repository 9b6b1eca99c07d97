# The widget platform on its own: relative times, the renderers and the runtime's contract with a
# provider.
tarvo_test(widgetkit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WidgetKitTests.cpp
  LIBS platform_widgetkit platform_dateformatter platform_foundation)
