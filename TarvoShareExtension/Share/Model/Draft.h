#pragma once
// The editable send settings of one server (`Draft`) and the persistent store of the last draft
// used with each server (`ServerDraftStore`), kept as JSON text in the app group under
// "share.serverDrafts.json" so that the next share to that server starts from the same choices.
//
// Reading is lenient about missing keys (each takes its default) and strict about what is
// there: a key of the wrong JSON type or a choice text that is not one of its cases fails the
// draft, and one failing draft empties the whole store on load. Dropping every remembered
// draft together is deliberate: the Tarvo app and this extension never see half a store.
//
// Several shares may run at once on one settings home: a share stores the drafts it changed
// into the store as it is stored at that moment (ServerDraftStoreWriter), so the drafts another
// share stored meanwhile stay.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/SetAsideSetting.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvo::share {

// The draft's two route fields (reply-to and only-agents), whose menus offer remembered tokens.
enum class RouteField { replyTo, onlyAgents };

struct Draft {
    std::string serverId;  // the ServerProfile id the draft belongs to
    ShareAction action = ShareAction::emit;
    std::string kind = "clipboard";  // event kind of an emit
    std::string replyTo;             // reply-to route text of an emit, as typed
    std::string onlyAgents;          // only-agents route text of an emit, as typed
    std::string destFolder;          // remote folder of an upload, as typed
    bool openOnNextLaunch = false;   // ask the Tarvo app to open the result next time
    PostUploadAction postUploadAction = PostUploadAction::none;
    PostUploadWorkingDirectory deployWorkingDirectory = PostUploadWorkingDirectory::uploadFolder;
    std::string deployCustomWorkingDirectory;      // may start with "{extract}/"
    std::string deployCommand;                     // one command a line
    std::vector<std::string> selectedScriptPaths;  // scripts chosen in the shared project
    ShareExpectedLifetime expectedLifetime = ShareExpectedLifetime::finite;
    ShareRunNotificationPolicy notificationPolicy = defaultNotificationPolicy(ShareExpectedLifetime::finite);
    bool notificationPolicyCustomized = false;
    ShareReadinessRule readinessRule = defaultReadinessRule(ShareExpectedLifetime::finite);

    // The normalising initialiser: every field as given, then, in this order,
    // W: extractedFolder only for an action that unzips (else uploadFolder);
    // S: the script paths through normalizedScriptPathList;
    // P: a persistent draft whose readiness kind is none gets "survived for 3 seconds".
    // Field-by-field assignment elsewhere leaves a draft as it is, like the decoder does.
    static Draft normalized(Draft fields);

    // The events a draft notifies when nothing was chosen: waiting_for_input, degraded and
    // failed; a persistent run also stopped_unexpectedly and lost.
    static ShareRunNotificationPolicy defaultNotificationPolicy(ShareExpectedLifetime lifetime);
    // No readiness check for a finite run; "survived for 3 seconds" for a persistent one; the
    // expected status is 200 in both.
    static ShareReadinessRule defaultReadinessRule(ShareExpectedLifetime lifetime);
    // The "survived for 3 seconds" rule rule P puts in place of none.
    static ShareReadinessRule persistentReadinessDefault();

    // All sixteen keys, in field order, also when empty or false; the choices as their string
    // values, the policy as {"events": [...]}, the readiness rule in its camelCase form.
    platform::Json toJson() const;
    // Every key read only if present (absent or null takes the default above; the working
    // directory, policy and readiness defaults follow the action and lifetime read). The custom
    // directory loses NULs and surrounding blanks, the script paths are normalised; rule P is
    // not applied. Throws platform::DecodingError for a wrong type or an unknown choice.
    static Draft fromJson(const platform::Json& json);

    // All sixteen fields; the notification events compare as a set.
    bool operator==(const Draft&) const = default;
};

struct ServerDraftStore {
    static constexpr std::string_view defaultsKey = "share.serverDrafts.json";
    static constexpr std::int64_t currentSchema = 1;

    std::int64_t schema = currentSchema;    // taken as read from a stored store
    std::map<std::string, Draft> byServer;  // by server id (the draft's own serverId)

    // {"schema": n, "byServer": {id: draft, ...}}.
    platform::Json toJson() const;
    // "schema" (an integer) and "byServer" (an object of drafts) are both required; other keys
    // are ignored. Throws platform::DecodingError.
    static ServerDraftStore fromJson(const platform::Json& json);

    // The store a stored value holds, and why it cannot be read when it cannot.
    struct Reading;
    static Reading read(const std::optional<platform::PropertyList>& stored);

    // The store held as a string under defaultsKey. A missing key, a value that is not a
    // string, text that is not JSON or does not decode (one bad draft is enough) all give the
    // empty store (schema 1, no drafts). Never fails and writes nothing back.
    static ServerDraftStore load(const platform::UserDefaults& defaults);
    // Moves a stored value that cannot be read to a key of its own (see SetAsideSetting), so
    // that nothing a share saves writes over it; says where it went.
    static std::optional<SetAsideSetting> setAsideUnreadable(platform::UserDefaults& defaults);
    // Stores the compact JSON text under defaultsKey as a string. A store that cannot be
    // encoded leaves the stored text as it was; nothing is reported.
    void save(platform::UserDefaults& defaults) const;

    bool operator==(const ServerDraftStore&) const = default;
};

struct ServerDraftStore::Reading {
    ServerDraftStore store;              // the empty store when it cannot be read
    std::optional<std::string> problem;  // nothing when it reads or nothing is stored
};

// Stores a share's drafts, each under its server, in the store as it is stored when they are
// saved: the stored text is read again and written back with these drafts in place, in one write
// transaction of the defaults, so the drafts of the other servers stay as another share may
// have stored them meanwhile. The text is the one ServerDraftStore::save writes for the store,
// and only drafts that changed since the last save are encoded again: the screen saves at every
// keystroke, and an edit changes one draft of many.
class ServerDraftStoreWriter {
public:
    // The text save stores: the compact JSON of the store.
    std::string encode(const ServerDraftStore& store);
    // The drafts (each under its own serverId, which must not be empty) into the stored store.
    // A stored value that cannot be read is set aside first (returned), and the drafts start a
    // new store; a draft that cannot be encoded writes nothing.
    std::optional<SetAsideSetting> saveDrafts(const std::vector<Draft>& drafts, platform::UserDefaults& defaults);
    // The whole store in place of what is stored.
    void save(const ServerDraftStore& store, platform::UserDefaults& defaults);

private:
    struct Encoded {
        Draft draft;
        std::string text;  // "<id>":{...}
    };
    // The draft's entry, encoded again only when it changed.
    void encodeDraft(const std::string& id, const Draft& draft);
    // The text of the entries, with that schema.
    std::string joined(std::int64_t schema) const;

    // The drafts of the text last encoded, with its schema, and that text when it was stored:
    // while the stored text is still that one, nobody changed the store since, and the next
    // save starts from these drafts without decoding the text again.
    std::map<std::string, Encoded> byServer_;
    std::int64_t schema_ = ServerDraftStore::currentSchema;
    std::optional<platform::PropertyList> lastStored_;
};

std::size_t hashValue(const Draft& draft);

// What the draft does, in the dock's words: "Send" for an emit; "Upload", "Upload + Unzip" or
// "Upload + Run" by the recipe.
std::string actionTitle(const Draft& draft);
// An upload's title by its recipe: "Upload", "Upload + Unzip" or "Upload + Run".
std::string recipeActionTitle(PostUploadAction action);

}  // namespace tarvo::share

template <>
struct std::hash<tarvo::share::Draft> {
    std::size_t operator()(const tarvo::share::Draft& v) const { return tarvo::share::hashValue(v); }
};
