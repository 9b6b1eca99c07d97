# The rules of the share controller that need no screen: script selection and staleness, the
# post-upload shell line, job payload and run policy, deep links and hand-off records, upload
# progress texts, the texts of failures on a server, folder paths as people read and type them.
tarvo_library(tarvo_share_rules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShellCandidateSelection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecipeStaleness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostUploadShellLine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostUploadJob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeepLinks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadProgressRenderState.cpp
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

