# The rules every part of the share reads: script selection and staleness, the post-upload shell
# line, job payload and run policy, deep links and hand-off records, the texts of failures on a
# server, folder paths as people read and type them, the start-up's stored modes and tickets, the
# send state's locks, which servers a share starts on and pre-selects, the changes of the servers
# it works on, and what a started recipe teaches the memory.
tarvo_library(tarvo_share_rules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShellCandidateSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LearnedRecipe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecipeStaleness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostUploadShellLine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostUploadJob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeepLinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServerResolution.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareStartup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServerChoice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SendState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FailureText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderPathText.cpp
  LIBS
    tarvo_share_model
    tarvo_remote
    platform_net
    platform_concurrency
    tarvo_intake
    tarvo_transfer
    tarvo_shared
    tarvo_artifacts
    platform_foundation)

