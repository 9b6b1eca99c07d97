#pragma once
// What a started recipe teaches the smart-share memory, made from the draft that ran it: one
// value, built here alone, that the send hands on whole.
#include <string>
#include <vector>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"

namespace tarvo::share {

// The script paths a preset or a lesson records: each candidate's path inside the archive (its
// path when it has none).
std::vector<std::string> recordedScriptPaths(const ShellCandidates& selected);

// The recipe the draft started on the server: folder (the folder the file went to, as text, ""
// for the root), action, run folder, command, and the selected scripts (the first one's path and
// fingerprint as the single ones, none without a selection). The project's signature and the
// plan's score and evidence are left empty: they are what the project's insight knows, and it
// adds them as it learns.
SmartShareLearnedRecipe learnedRecipe(const std::string& serverID, const Draft& draft, const std::string& folder,
                                      const ShellCandidates& selected);

}  // namespace tarvo::share
