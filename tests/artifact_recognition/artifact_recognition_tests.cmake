# Project signatures, script ranking and the server's recommendation reply.
tarvo_test(artifact_recognition_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactCandidateRankerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactProjectSignatureTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArtifactRecommendationResponseTests.cpp
  LIBS
    tarvo_artifacts)
