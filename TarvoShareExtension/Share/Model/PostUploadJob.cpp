/*
 * Builds the job a share sends to the server after an upload: its title, the run policy, the LLM
 * block, the refusals checked before sending, and the whole payload. makePostUploadRecipe derives
 * the folder, stem and extract path from the remote path first, then the working directory,
 * command and shell line from those, and last the JSON payload that embeds the run policy and LLM
 * block. Lifetime and readiness always pass through effectivePostUploadLifetime and
 * effectivePostUploadReadiness, so the payload and its run policy report the same values.
 */
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"

#include <algorithm>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Share/Model/DeepLinks.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;
using platform::Json;

namespace {

// Caps how many recommended scripts, destinations and evidence texts per entry go into the LLM
// history.
constexpr std::size_t kHistoryEntries = 5;

Json stringArray(const std::vector<std::string>& values, std::size_t limit = SIZE_MAX) {
    Json out = Json::array();
    // Copies at most limit values in order; with seven evidence texts and a limit of 5, the first
    // five are sent. The default limit copies all.
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) out.push_back(values[i]);
    return out;
}

Json sortedEventNames(const ShareRunNotificationPolicy& policy) {
    std::vector<std::string> names;
    for (auto event : policy.events) names.emplace_back(rawValue(event));
    // Sorted, so the same set of events always gives the same array whatever order the policy
    // holds them in.
    std::sort(names.begin(), names.end());
    return stringArray(names);
}

// Trimmed and lowercased first, so " Build.ZIP " counts as a zip.
bool endsWithZip(std::string_view name) { return text::hasSuffix(text::lowercased(text::trimmed(name)), ".zip"); }

}  // namespace

ShareRunNotificationDelivery notificationDelivery(const ServerProfile& server, std::string_view sharedRelayURL,
                                                  std::string_view sharedRelayAuthToken,
                                                  std::string_view sharedDeviceID) {
    ShareRunNotificationDelivery::Sources sources;
    // The server's own values are trimmed here; the shared relay, token and device id are passed
    // on as given.
    sources.serverURL = server.trimmedURLString();
    sources.serverToken = text::trimmed(server.token);
    sources.serverRelayURL = text::trimmed(server.runPushRelayURLString);
    sources.serverDeviceID = text::trimmed(server.runPushDeviceID);
    sources.sharedRelayURL = std::string(sharedRelayURL);
    sources.sharedRelayAuthToken = std::string(sharedRelayAuthToken);
    sources.sharedDeviceID = std::string(sharedDeviceID);
    sources.serverIdentity = serverIdentityDigest(server);
    sources.serverLabel = server.displayLabel();
    return ShareRunNotificationDelivery(sources);
}

ShareExpectedLifetime effectivePostUploadLifetime(const Draft& draft, PostUploadAction action) {
    // When runsCommand is false for the action the run is finite whatever the draft says, so a
    // persistent draft with such a recipe is reported as finite.
    return runsCommand(action) ? draft.expectedLifetime : ShareExpectedLifetime::finite;
}

ShareReadinessRule effectivePostUploadReadiness(const Draft& draft, PostUploadAction action) {
    // A persistent run keeps the draft's rule; any finite run gets the finite default instead,
    // never the draft's own rule.
    if (effectivePostUploadLifetime(draft, action) == ShareExpectedLifetime::persistent) return draft.readinessRule;
    return Draft::defaultReadinessRule(ShareExpectedLifetime::finite);
}

std::string postUploadJobTitle(const ShellCandidates& selected, PostUploadAction action, std::string_view filename) {
    // Three selected scripts give "Run 3 scripts", one gives "Run " and its relative path, none
    // gives the recipe title and the filename.
    if (selected.size() >= 2) return "Run " + std::to_string(selected.size()) + " scripts";
    if (selected.size() == 1) return "Run " + selected.front().relativePath;
    return std::string(recipeTitle(action)) + " " + std::string(filename);
}

Json scriptObject(const ArtifactShellCandidate& candidate) {
    Json j = Json::object();
    j["path"] = candidate.path;
    j["relative_path"] = candidate.relativePath;
    // A missing fingerprint is sent as "", so the key is always there.
    j["fingerprint"] = candidate.fingerprint.value_or("");
    return j;
}

Json signatureObject(const std::optional<ArtifactProjectSignature>& signature) {
    Json j = Json::object();
    // Without a signature this is an empty object, so project_signature is present in every
    // payload.
    if (!signature) return j;
    Json fingerprints = Json::object();
    for (const auto& [path, fingerprint] : signature->scriptFingerprints) fingerprints[path] = fingerprint;
    j["exact_digest"] = signature->exactDigest;
    j["path_digest"] = signature->pathDigest;
    j["content_digest"] = signature->contentDigest;
    j["normalized_paths"] = stringArray(signature->normalizedPaths);
    j["markers"] = stringArray(signature->markers);
    j["script_fingerprints"] = std::move(fingerprints);
    return j;
}

std::string_view workingDirectoryKind(const Draft& draft, PostUploadAction action) {
    return rawValue(effectiveRunFolder(action, draft.deployWorkingDirectory));
}

Json postUploadRunPolicy(const Draft& draft, PostUploadAction action, std::string_view workingDirectory,
                         const ShellCandidates& selectedScripts, const PostUploadRecipeContext& context) {
    Json policy = Json::object();
    policy["source"] = "share_extension";
    policy["recipe"] = std::string(rawValue(action));
    policy["working_directory"] = std::string(workingDirectory);
    policy["working_directory_kind"] = std::string(workingDirectoryKind(draft, action));
    policy["expected_lifetime"] = std::string(rawValue(effectivePostUploadLifetime(draft, action)));
    policy["readiness"] = effectivePostUploadReadiness(draft, action).dictionary();
    // selected_scripts is added to the policy only with a selection, while the payload itself
    // always carries the key.
    if (!selectedScripts.empty()) {
        Json scripts = Json::array();
        for (const auto& c : selectedScripts) scripts.push_back(scriptObject(c));
        policy["selected_scripts"] = std::move(scripts);
    }
    Json notify = Json::object();
    notify["events"] = sortedEventNames(draft.notificationPolicy);
    for (const auto& [key, value] : context.delivery.fields()) notify[key] = value;
    policy["notify"] = std::move(notify);
    // interaction_reply goes in only when the result is to be returned and a reply exists.
    if (context.returnResult && context.interactionReply) policy["interaction_reply"] = *context.interactionReply;
    return policy;
}

Json postUploadLLMCapability(const ServerProfile& server, const ArtifactInsight& insight) {
    Json llm = Json::object();
    const std::string endpoint = text::trimmed(server.llmEndpointURLString);
    // Without an endpoint the block stays empty: a model or an insight is not sent on its own.
    if (endpoint.empty()) return llm;
    llm["endpoint"] = endpoint;
    llm["source"] = "server_profile";
    if (const std::string model = text::trimmed(server.llmModel); !model.empty()) llm["model"] = model;
    if (const auto& signature = insight.projectSignature) {
        Json identity = Json::object();
        identity["exact_digest"] = signature->exactDigest;
        identity["path_digest"] = signature->pathDigest;
        identity["content_digest"] = signature->contentDigest;
        identity["markers"] = stringArray(signature->markers);
        // Only the number of script fingerprints goes to the LLM, not the fingerprints themselves.
        identity["script_count"] = signature->scriptFingerprints.size();
        llm["artifact_identity"] = std::move(identity);
    }
    if (const auto& recommendation = insight.recommendation) {
        Json scripts = Json::array();
        // At most five recommendations, each with at most five evidence texts.
        for (std::size_t i = 0; i < recommendation->recommendations.size() && i < kHistoryEntries; ++i) {
            const auto& r = recommendation->recommendations[i];
            Json s = Json::object();
            s["script_path"] = r.scriptPath;
            s["relative_path"] = r.relativePath.value_or("");
            s["score"] = r.score;
            s["evidence"] = stringArray(r.evidence, kHistoryEntries);
            scripts.push_back(std::move(s));
        }
        Json destinations = Json::array();
        // Without destinations the array is sent empty, not left out.
        if (recommendation->destinations) {
            const auto& list = *recommendation->destinations;
            for (std::size_t i = 0; i < list.size() && i < kHistoryEntries; ++i) {
                Json d = Json::object();
                d["path"] = list[i].path;
                d["score"] = list[i].score;
                d["evidence"] = stringArray(list[i].evidence, kHistoryEntries);
                destinations.push_back(std::move(d));
            }
        }
        Json history = Json::object();
        history["decision"] = std::string(rawValue(recommendation->decision));
        history["exact_match"] = recommendation->exactMatch;
        history["scripts"] = std::move(scripts);
        history["destinations"] = std::move(destinations);
        llm["artifact_history"] = std::move(history);
    }
    return llm;
}

std::optional<std::string> postUploadRecipeRefusal(PostUploadAction action, std::string_view filename,
                                                   std::string_view remotePath) {
    // Only a recipe that unzips can be refused here.
    if (!needsUnzip(action)) return std::nullopt;
    // Refused only when neither name ends in .zip; a file named "app" uploaded as "dest/app.zip"
    // passes.
    if (!endsWithZip(filename) && !endsWithZip(remotePath)) return recipeNeedsZipText(filename);
    // The first step of the recipe empties the extraction folder; when that folder is the
    // uploaded file itself, the recipe would delete the upload before unzipping it.
    const std::string extractPath = extractPathFor(parentFolder(remotePath), archiveStem(remotePath));
    // The remote path is split and joined through the artifact path pieces so that both sides
    // compare in the same joined form.
    if (extractPath == artifactJoinPieces(artifactPathPieces(remotePath))) {
        return "The recipe cannot unzip here: the extraction folder " + extractPath + " is the uploaded file itself.";
    }
    return std::nullopt;
}

std::string recipeNeedsZipText(std::string_view filename) {
    return "The recipe needs a zip: " + std::string(filename) + " is not one.";
}

std::optional<std::string> readinessRefusalBeforeSend(const Draft& draft) {
    // An emit is never refused for readiness.
    if (draft.action != ShareAction::upload) return std::nullopt;
    // Only a run that keeps running is checked for readiness at all.
    const ShareReadinessRule rule = effectivePostUploadReadiness(draft, draft.postUploadAction);
    // Refused only for "HTTP endpoint responds" with a blank address; an address of spaces alone
    // counts as blank.
    if (rule.kind != ShareReadinessRule::Kind::httpResponds || !platform::text::trimmed(rule.url).empty()) {
        return std::nullopt;
    }
    return "The readiness check \"HTTP endpoint responds\" needs an address to probe.";
}

std::optional<std::string> recipeRefusalBeforeSend(const Draft& draft, const ArtifactInsight& insight,
                                                   std::size_t itemCount) {
    // Nothing to refuse for an emit, an upload with no recipe, or no items.
    if (draft.action != ShareAction::upload || draft.postUploadAction == PostUploadAction::none || itemCount == 0) {
        return std::nullopt;
    }
    // The readiness refusal comes before the scan state, so it is given even while the scan is
    // still running.
    if (auto refusal = readinessRefusalBeforeSend(draft)) return refusal;
    // Only once the scan has looked at the items: a package found is ready, anything else
    // unavailable.
    if (!insight.state.is(ArtifactInsightState::Case::unavailable)) return std::nullopt;
    if (itemCount >= 2) {
        // Several items and not one package among them (none, or more than one): the recipe
        // would run on none of them. Said as the scan said it.
        if (insight.state.message() == kMultipleRunnableMessage) {
            return "The recipe needs one package to run on: multiple runnable packages were shared.";
        }
        return "The recipe needs one package to run on: there is not one among the " + std::to_string(itemCount) +
               " shared items.";
    }
    // With one item, only an unzipping recipe on something that is not a zip is refused; a recipe
    // that does not unzip passes.
    if (!needsUnzip(draft.postUploadAction) || insight.isZip) return std::nullopt;
    return recipeNeedsZipText(insight.filename);
}

PostUploadRecipe makePostUploadRecipe(const ServerProfile& server, const Draft& draft, std::string_view remotePath,
                                      std::string_view filename, const PostUploadRecipeContext& context) {
    const PostUploadAction action = draft.postUploadAction;
    PostUploadRecipe r;
    r.folder = parentFolder(remotePath);
    r.stem = archiveStem(remotePath);
    // The extract path needs the folder and stem, and the working directory, command and shell
    // line below all need the extract path, so this order cannot change.
    r.extractPath = extractPathFor(r.folder, r.stem);
    r.workingDirectory = resolvePostUploadWorkingDirectory(draft, action, r.folder, r.extractPath, remotePath, r.stem);
    r.command = renderDeployCommand(draft.deployCommand, remotePath, r.folder, r.stem, r.extractPath);
    r.shellLine = buildPostUploadShellLine(action, remotePath, r.folder, r.extractPath, r.workingDirectory, r.command);
    r.environment = postUploadEnvironment(server);
    r.llm = postUploadLLMCapability(server, context.insight);
    // The run policy below needs the selected scripts, so they are picked before it is built.
    r.selectedScripts = selectedArtifactCandidates(draft, context.insight.shellCandidates);
    r.runPolicy = postUploadRunPolicy(draft, action, r.workingDirectory, r.selectedScripts, context);

    // The first selected script fills the single-script fields; with no selection they are sent as
    // empty strings.
    const ArtifactShellCandidate* first = r.selectedScripts.empty() ? nullptr : &r.selectedScripts.front();
    Json scripts = Json::array();
    for (const auto& c : r.selectedScripts) scripts.push_back(scriptObject(c));
    Json env = Json::object();
    for (const auto& [name, value] : r.environment) env[name] = value;
    Json execution = Json::object();
    execution["shell_line"] = r.shellLine;
    // cwd is sent empty; the working directory is handed to buildPostUploadShellLine above
    // instead.
    execution["cwd"] = "";
    execution["env"] = std::move(env);
    execution["run_policy"] = r.runPolicy;
    execution["llm"] = r.llm;

    // The payload is built in place through a reference to r.payload, so returning r returns it.
    Json& p = r.payload = Json::object();
    p["title"] = postUploadJobTitle(r.selectedScripts, action, filename);
    p["source"] = "share_extension";
    p["script_path"] = first ? first->path : "";
    p["script_relative_path"] = first ? first->relativePath : "";
    p["script_fingerprint"] = first ? first->fingerprint.value_or("") : "";
    p["selected_scripts"] = std::move(scripts);
    p["destination"] = r.folder;
    p["working_directory"] = r.workingDirectory;
    // Lifetime, readiness and events come from the same functions as the run policy's, so the
    // payload and its policy agree.
    p["expected_lifetime"] = std::string(rawValue(effectivePostUploadLifetime(draft, action)));
    p["readiness"] = effectivePostUploadReadiness(draft, action).dictionary();
    p["notification_events"] = sortedEventNames(draft.notificationPolicy);
    p["project_signature"] = signatureObject(context.insight.projectSignature);
    p["execution"] = std::move(execution);
    return r;
}

}  // namespace tarvo::share
