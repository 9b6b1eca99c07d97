/*
 * Builds the JSON report a server receives after an upload whose recipe ran, and decides whether
 * such a report is due. The report combines the server id, the place the artifact landed, the
 * draft's recipe fields, the project signature, and the base and selected script candidates, each
 * turned into an object by scriptObject or signatureObject.
 */
#include "TarvoShareExtension/Share/Dispatch/ArtifactObservation.h"

#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

using platform::Json;

std::optional<Json> artifactObservationPayload(const ServerProfile& server, const Draft& draft,
                                               std::string_view destination, std::string_view remotePath,
                                               std::string_view filename, const ArtifactInsight& insight,
                                               const ShellCandidates& selected) {
    // Without a project signature there is nothing to report, so no body is built.
    if (!insight.projectSignature) return std::nullopt;
    Json candidates = Json::array();
    // The candidate list reports the insight's base list as-is, whichever candidates the draft
    // selected.
    for (const auto& c : insight.baseShellCandidates) candidates.push_back(scriptObject(c));
    Json chosen = Json::array();
    for (const auto& c : selected) chosen.push_back(scriptObject(c));

    Json body = Json::object();
    body["source"] = "share_extension";
    body["server_id"] = server.id;
    body["outcome"] = "uploaded";
    body["destination"] = std::string(destination);
    body["remote_path"] = std::string(remotePath);
    body["filename"] = std::string(filename);
    // The draft's enum values are sent as their raw strings.
    body["post_upload_action"] = std::string(rawValue(draft.postUploadAction));
    body["working_directory"] = std::string(rawValue(draft.deployWorkingDirectory));
    body["custom_working_directory"] = draft.deployCustomWorkingDirectory;
    body["deploy_command"] = draft.deployCommand;
    body["project_signature"] = signatureObject(insight.projectSignature);
    body["candidates"] = std::move(candidates);
    // When nothing is selected, selected_candidate is an empty object rather than absent, so the
    // body always has all fourteen keys. Otherwise it is the first selected candidate.
    body["selected_candidate"] = selected.empty() ? Json::object() : scriptObject(selected.front());
    body["selected_candidates"] = std::move(chosen);
    return body;
}

bool shouldReportObservation(const std::optional<std::string>& remotePath) {
    // A path that is only blanks counts as missing, just as a path that is absent does.
    return remotePath && !platform::text::trimmed(*remotePath).empty();
}

}  // namespace tarvo::share
