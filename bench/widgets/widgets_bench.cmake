# The widget program on feeds far past its bound and at it: wall time, peak resident memory and
# the size of the answer and of the page, for each.
tarvo_bench(widget_program_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WidgetProgramBench.cpp
  LIBS platform_foundation
  SMOKE 2)
if(TARGET widget_program_bench)
  target_compile_definitions(widget_program_bench PRIVATE TARVO_WIDGETS_PROGRAM="$<TARGET_FILE:tarvo-widgets>")
  add_dependencies(widget_program_bench tarvo-widgets)
endif()
