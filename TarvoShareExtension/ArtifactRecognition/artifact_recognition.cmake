# Artifact recognition: project signatures of an archive's listing, shell-script candidates and
# their ranking, and the server's recommendation reply. The library also holds the smart-share
# memory (SmartShareMemory/smart_share_memory.cmake adds it), which builds on this; the share
# controller's concerns link the two under this one name.
tarvo_library(tarvo_artifacts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactCandidateRanker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactPathPieces.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactProjectSignature.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactRecommendationResponse.cpp
  LIBS
    platform_foundation)
