#pragma once
// The job a post-upload recipe is registered as: its payload, the run policy and the LLM
// capability that travel with the shell line, and the notification delivery of the server the
// policy names. Pure builders over the draft, the server profile and the rest of the send they
// are handed; the keys are the server's (snake_case) and fixed.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "platform/foundation/Json.h"

namespace tarvo::share {

// Where a server's run notifications go: the server's relay and device override the app
// group's ("push.relayBaseURL", "push.deviceId"), the app group's relay token
// ("push.relayAuthToken") the server's own token; named by the server identity digest and the
// server's label.
ShareRunNotificationDelivery notificationDelivery(const ServerProfile& server, std::string_view sharedRelayURL,
                                                  std::string_view sharedRelayAuthToken,
                                                  std::string_view sharedDeviceID);

// What the send contributes to a recipe besides the draft and the server: ShareDispatch takes it
// from the request frozen at the tap.
struct PostUploadRecipeContext {
    ArtifactInsight insight;                         // the current insight: candidates, signature, recommendation
    ShareRunNotificationDelivery delivery;           // notificationDelivery of the server
    bool returnResult = false;                       // the return-result switch is on
    std::optional<platform::Json> interactionReply;  // the reply ticket as an object, when there is one
};

// A run is finite unless the action runs a command and the draft says persistent.
ShareExpectedLifetime effectivePostUploadLifetime(const Draft& draft, PostUploadAction action);
// The draft's rule for a persistent run of a command; no readiness check otherwise.
ShareReadinessRule effectivePostUploadReadiness(const Draft& draft, PostUploadAction action);

// "Run 2 scripts", "Run <relative path>", or the recipe's title (recipeTitle) and the file name
// ("Unzip + Run app.zip").
std::string postUploadJobTitle(const ShellCandidates& selected, PostUploadAction action, std::string_view filename);

// {"path", "relative_path", "fingerprint"} ("" for an absent fingerprint).
platform::Json scriptObject(const ArtifactShellCandidate& candidate);
// The signature under snake_case keys, or {} without one.
platform::Json signatureObject(const std::optional<ArtifactProjectSignature>& signature);

// The run folder the recipe runs in (effectiveRunFolder) as its string value: "uploadFolder",
// "extractedFolder" or "custom" (also when an empty custom path fell back to another folder).
std::string_view workingDirectoryKind(const Draft& draft, PostUploadAction action);

// The run policy: source, recipe, working directory and its kind, lifetime, readiness,
// "selected_scripts" only when there are any, "notify" (the sorted events and the delivery's
// fields), and "interaction_reply" only when asked for and present.
platform::Json postUploadRunPolicy(const Draft& draft, PostUploadAction action, std::string_view workingDirectory,
                                   const ShellCandidates& selectedScripts, const PostUploadRecipeContext& context);

// {} without an LLM endpoint on the server; else the endpoint and its source, the model, the
// project's identity and the server's run history when the insight has them.
platform::Json postUploadLLMCapability(const ServerProfile& server, const ArtifactInsight& insight);

// Everything one recipe start sends, built before anything is sent.
struct PostUploadRecipe {
    std::string folder;  // parent folder of the remote path
    std::string stem;
    std::string extractPath;
    std::string workingDirectory;
    std::string command;  // the rendered command
    std::string shellLine;
    std::map<std::string, std::string> environment;
    ShellCandidates selectedScripts;
    platform::Json runPolicy;
    platform::Json llm;
    platform::Json payload;  // the job: 13 keys, "execution" holding the five above
};

// Why a recipe must not start, as the text a person reads; nothing when it may start. An
// unzipping recipe needs a zip archive (by file name, else by remote path: recipeNeedsZipText)
// and an extraction folder that is not the uploaded file itself (a remote path without an
// extension to strip). The upload flow asks before the item is sent, with the remote path the
// upload will give it.
std::optional<std::string> postUploadRecipeRefusal(PostUploadAction action, std::string_view filename,
                                                   std::string_view remotePath);

// "The recipe needs a zip: <filename> is not one."
std::string recipeNeedsZipText(std::string_view filename);

// A run that keeps running, checked for readiness by "HTTP endpoint responds" without an
// address to probe, would be sent a check of nothing: why it cannot go, else nothing.
std::optional<std::string> readinessRefusalBeforeSend(const Draft& draft);

// What the screen can tell before Send: readinessRefusalBeforeSend; an upload whose recipe
// unzips, of a single item that the insight scan found not to be a zip, gives recipeNeedsZipText
// of the scanned name; an upload with any recipe, of several items among which the scan found
// no one package to run it on, says so (as the scan did when it found several). Nothing about the
// package while the scan has not decided.
std::optional<std::string> recipeRefusalBeforeSend(const Draft& draft, const ArtifactInsight& insight,
                                                   std::size_t itemCount);

// The recipe for the uploaded file. Call only for an action other than none that
// postUploadRecipeRefusal lets through.
PostUploadRecipe makePostUploadRecipe(const ServerProfile& server, const Draft& draft, std::string_view remotePath,
                                      std::string_view filename, const PostUploadRecipeContext& context);

}  // namespace tarvo::share
