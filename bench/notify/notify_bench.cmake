# Time per push through the notification service.
tarvo_bench(notify_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotificationServiceBench.cpp
  LIBS tarvo_notification platform_foundation)
# The notification program on pushes at its input limit whose user info is many small values:
# wall time, processor time and peak resident memory, each the median of a few runs.
tarvo_bench(notify_program_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotifyProgramBench.cpp
  SMOKE 64)
if(TARGET notify_program_bench)
  target_compile_definitions(notify_program_bench PRIVATE TARVO_NOTIFY_PROGRAM="$<TARGET_FILE:tarvo-notify>")
  add_dependencies(notify_program_bench tarvo-notify)
endif()
