# Artifact recognition (project signatures, shell-script candidates, the server's
# recommendation reply), the smart-share memory of presets, and how a stored setting that
# cannot be read is set aside.
tarvo_library(tarvo_artifacts
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactCandidateRanker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactPathPieces.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactProjectSignature.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactRecommendationResponse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SetAsideSetting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemoryLearning.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemoryScoring.cpp
  LIBS
    platform_foundation)
