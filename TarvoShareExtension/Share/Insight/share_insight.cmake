# What the share knows of the project it carries and the work that finds it out: the scan of the
# shared items, the tickets beside them, the servers' recommendations, the smart-share plans and
# the memory they are resolved from.
tarvo_library(tarvo_share_insight
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ProjectInsight.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectInsight+Scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectInsight+Recommendations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectInsight+Plans.cpp
  LIBS
    tarvo_share_settings
    tarvo_share_linked
    tarvo_share_smart_rules
    tarvo_share_rules
    tarvo_share_model
    tarvo_remote
    tarvo_intake
    tarvo_artifacts
    tarvo_shared
    platform_concurrency
    platform_foundation)
