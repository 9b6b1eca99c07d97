# The smart-share memory of presets: what a share learnt of each project, and how a preset is
# scored against a new share. Part of tarvo_artifacts (ArtifactRecognition/, whose fragment sorts
# first and defines the library), with how a stored setting that cannot be read is set aside
# (SetAsideSetting, beside these folders: the drafts set theirs aside too).
target_sources(tarvo_artifacts PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemoryLearning.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartSharePresetMemoryScoring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SetAsideSetting.cpp)
