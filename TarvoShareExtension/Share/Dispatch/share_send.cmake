# The send flows' texts and decisions, the run's notification and readiness options, and the
# upload's progress texts.
tarvo_library(tarvo_share_send_rules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SendFlowText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunNotificationOptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactObservation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadProgressRenderState.cpp
  LIBS
    tarvo_share_linked
    tarvo_share_recipe
    tarvo_share_rules
    tarvo_shared
    platform_foundation)
