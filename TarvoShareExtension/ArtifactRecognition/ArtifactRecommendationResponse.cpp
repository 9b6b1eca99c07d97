/*
 * Reads and writes the server's recommendation reply, the scripts and upload folders it suggests
 * for a project, as JSON keyed by field names. fromJson decodes an already built document
 * strictly. decode feeds a body through a parser callback, RecommendationReplyReader, which keeps
 * only the root members fromJson reads. List items go through RecommendationItemsRead as each one
 * finishes, so the lists stay empty in the kept document. decode then runs fromJson on that
 * reduced document and swaps in the items decoded aside, rethrowing the first item failure.
 */
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"

#include <exception>
#include <utility>

namespace tarvo {

using platform::Json;
namespace pj = platform::json;

// Values outside the three cases fall through the switch to "none".
std::string_view rawValue(ArtifactSelectionKind kind) {
    switch (kind) {
        case ArtifactSelectionKind::none: return "none";
        case ArtifactSelectionKind::suggest: return "suggest";
        case ArtifactSelectionKind::autoSelect: return "auto_select";
    }
    return "none";
}

template <>
std::optional<ArtifactSelectionKind> fromRawValue<ArtifactSelectionKind>(std::string_view raw) {
    if (raw == "none") return ArtifactSelectionKind::none;
    if (raw == "suggest") return ArtifactSelectionKind::suggest;
    if (raw == "auto_select") return ArtifactSelectionKind::autoSelect;
    return std::nullopt;
}

namespace {

// An absent value leaves the key out entirely rather than writing null; fromJson reads it back
// with optionalString.
void putOptional(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

}  // namespace

Json ArtifactCandidateRecommendation::toJson() const {
    Json out = Json::object();
    out["scriptPath"] = scriptPath;
    putOptional(out, "relativePath", relativePath);
    out["score"] = score;
    out["evidence"] = evidence;
    out["successfulRunCount"] = successfulRunCount;
    out["failedRunCount"] = failedRunCount;
    putOptional(out, "lastUsedAt", lastUsedAt);
    return out;
}

ArtifactCandidateRecommendation ArtifactCandidateRecommendation::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    ArtifactCandidateRecommendation r;
    r.scriptPath = pj::requireString(object, "scriptPath");
    // A missing relativePath or lastUsedAt decodes as nothing. The other keys throw DecodingError
    // when missing or of the wrong type.
    r.relativePath = pj::optionalString(object, "relativePath");
    r.score = pj::requireDouble(object, "score");
    r.evidence = pj::requireStringArray(object, "evidence");
    r.successfulRunCount = pj::requireInt(object, "successfulRunCount");
    r.failedRunCount = pj::requireInt(object, "failedRunCount");
    r.lastUsedAt = pj::optionalString(object, "lastUsedAt");
    return r;
}

Json ArtifactDestinationRecommendation::toJson() const {
    Json out = Json::object();
    out["path"] = path;
    out["score"] = score;
    out["evidence"] = evidence;
    out["successfulRunCount"] = successfulRunCount;
    putOptional(out, "lastUsedAt", lastUsedAt);
    return out;
}

ArtifactDestinationRecommendation ArtifactDestinationRecommendation::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    ArtifactDestinationRecommendation d;
    d.path = pj::requireString(object, "path");
    d.score = pj::requireDouble(object, "score");
    d.evidence = pj::requireStringArray(object, "evidence");
    d.successfulRunCount = pj::requireInt(object, "successfulRunCount");
    d.lastUsedAt = pj::optionalString(object, "lastUsedAt");
    return d;
}

Json ArtifactRecommendationResponse::toJson() const {
    Json out = Json::object();
    out["ok"] = ok;
    // The enum is written through rawValue so that autoSelect appears as "auto_select" on the
    // wire.
    out["decision"] = std::string(rawValue(decision));
    out["exactMatch"] = exactMatch;
    Json list = Json::array();
    for (const auto& r : recommendations) {
        list.push_back(r.toJson());
    }
    out["recommendations"] = std::move(list);
    // The key is only written when destinations is present. An empty vector still writes [], so
    // absent and empty survive a round trip.
    if (destinations) {
        Json folders = Json::array();
        for (const auto& d : *destinations) {
            folders.push_back(d.toJson());
        }
        out["destinations"] = std::move(folders);
    }
    return out;
}

ArtifactRecommendationResponse ArtifactRecommendationResponse::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    ArtifactRecommendationResponse response;
    response.ok = pj::requireBool(object, "ok");
    std::string decision = pj::requireString(object, "decision");
    auto kind = fromRawValue<ArtifactSelectionKind>(decision);
    // An unknown decision text rejects the whole reply rather than mapping to none.
    if (!kind) {
        throw platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, "decision");
    }
    response.decision = *kind;
    response.exactMatch = pj::requireBool(object, "exactMatch");
    const Json& list = pj::requireArray(object, "recommendations");
    response.recommendations.reserve(list.size());
    for (const auto& item : list) {
        response.recommendations.push_back(ArtifactCandidateRecommendation::fromJson(item));
    }
    // Only when the key exists does destinations become a vector, possibly empty; otherwise it
    // stays nothing.
    if (const Json* folders = pj::optionalArray(object, "destinations")) {
        std::vector<ArtifactDestinationRecommendation> out;
        out.reserve(folders->size());
        for (const auto& item : *folders) {
            out.push_back(ArtifactDestinationRecommendation::fromJson(item));
        }
        response.destinations = std::move(out);
    }
    return response;
}

namespace {

// The items of one list of a reply, decoded one by one as the parser ends each, so that the
// document never holds them: the first that does not decode fails the list (the later ones are
// then not even built), and past kMaxRecommendationReplyItems + 1 they are decoded and let go.
template <class Item>
struct RecommendationItemsRead {
    // Holds at most kMaxRecommendationReplyItems + 1 items, because the push happens while size is
    // at most the limit: with 4000 that is 4001, so callers can still see the list was too long.
    std::vector<Item> kept;
    std::exception_ptr failure;

    // Called when a list key starts again, so a repeated key forgets the earlier list's items and
    // failure.
    void restart() {
        kept.clear();
        failure = nullptr;
    }
    void take(const Json& item) {
        // Once an item has failed, later items are not decoded; only the first failure is
        // reported.
        if (failure) return;
        try {
            Item decoded = Item::fromJson(item);
            if (kept.size() <= kMaxRecommendationReplyItems) kept.push_back(std::move(decoded));
        } catch (...) {
            failure = std::current_exception();
            // Kept items are freed at once since result will throw anyway.
            kept.clear();
        }
    }
    std::vector<Item> result() {
        if (failure) std::rethrow_exception(failure);
        return std::move(kept);
    }
};

// What the parser keeps of a reply: the members fromJson reads and nothing else. Its lists are
// left empty in the document, their items decoded aside; an evidence list keeps its first
// kEvidenceOverItemBytes texts. A value of the wrong kind is kept as an empty shell (an object or
// array with nothing inside), which fails the decoding as the whole value would. A repeated key
// replaces the earlier member, its items and its failure too, as in the document.
class RecommendationReplyReader {
public:
    using Event = Json::parse_event_t;

    RecommendationItemsRead<ArtifactCandidateRecommendation> recommendations;
    RecommendationItemsRead<ArtifactDestinationRecommendation> destinations;

    // Returns whether the parser keeps the value just seen. Depth 0 is the root, 1 its members, 2
    // the items of a list, 3 an item's members and 4 the texts of an evidence list. Starts and
    // ends of a member arrive at the depth of the container holding it.
    bool keep(int depth, Event event, Json& parsed) {
        const bool start = event == Event::object_start || event == Event::array_start;
        const bool end = event == Event::object_end || event == Event::array_end;
        // While a shell is open, anything at its member depth or deeper is dropped. The first
        // event back at a shallower depth is the shell's own end, which clears the shell.
        if (shellMembers_ != 0) {
            if (depth >= shellMembers_) return false;
            shellMembers_ = 0;  // the shell's own end
        }
        switch (depth) {
            case 0:
                // A root array is kept empty, so fromJson's asObject still fails on it.
                if (event == Event::array_start) shellMembers_ = 1;
                return true;
            case 1:
                if (event == Event::key) {
                    rootKey_ = rootKeyOf(parsed.get_ref<const std::string&>());
                    // Keys fromJson never reads are dropped together with their values.
                    return rootKey_ != RootKey::other;
                }
                if (rootKey_ == RootKey::other) return false;
                // Only the two list keys holding arrays are decoded aside. An object under them,
                // or a container under ok, decision or exactMatch, is kept as an empty shell so
                // the type check in fromJson fails.
                if (event == Event::array_start && rootKey_ == RootKey::recommendations) {
                    list_ = RootKey::recommendations;
                    recommendations.restart();
                } else if (event == Event::array_start && rootKey_ == RootKey::destinations) {
                    list_ = RootKey::destinations;
                    destinations.restart();
                } else if (start) {
                    shellMembers_ = 2;
                }
                if (end) list_ = RootKey::other;
                return true;
            case 2:  // an item of a list
                if (start) {
                    // Items after a failed one are skipped before they are built.
                    if (listFailed()) return false;
                    if (event == Event::array_start) {
                        // An array item is kept empty, which fails the item's asObject in take.
                        shellMembers_ = 3;
                    } else {
                        inEvidence_ = false;
                    }
                    return true;
                }
                if (end || event == Event::value) {
                    // The finished item is decoded and then dropped from the document. A scalar
                    // item reaches take too and fails there.
                    if (list_ == RootKey::recommendations) recommendations.take(parsed);
                    if (list_ == RootKey::destinations) destinations.take(parsed);
                    return false;
                }
                return true;
            case 3:  // a member of an item
                if (event == Event::key) {
                    const std::string& key = parsed.get_ref<const std::string&>();
                    // Which item keys are read depends on the list: recommendations add
                    // scriptPath, relativePath and failedRunCount, destinations add path.
                    itemKeyKept_ = itemKeyRead(key);
                    itemKeyIsEvidence_ = key == "evidence";
                    return itemKeyKept_;
                }
                if (!itemKeyKept_) return false;
                if (event == Event::array_start && itemKeyIsEvidence_) {
                    inEvidence_ = true;
                    evidenceBad_ = false;
                    evidenceCount_ = 0;
                } else if (start) {
                    // A container where a scalar is expected is shelled, keeping the failure
                    // without its contents.
                    shellMembers_ = 4;
                }
                if (end) inEvidence_ = false;
                return true;
            case 4:  // an evidence text
                if (end || !inEvidence_) return true;
                // One bad evidence element already fails the item, so the rest is not kept.
                if (evidenceBad_) return false;
                if (start) {
                    evidenceBad_ = true;
                    shellMembers_ = 5;
                    return true;
                }
                // A non-text element is kept so that requireStringArray rejects it.
                if (!parsed.is_string()) {
                    evidenceBad_ = true;
                    return true;
                }
                // Keeps texts 0 to kEvidenceOverItemBytes - 1 and drops the rest. Every text is
                // still checked above.
                return evidenceCount_++ < kEvidenceOverItemBytes;
            default: return false;
        }
    }

private:
    enum class RootKey { ok, decision, exactMatch, recommendations, destinations, other };

    static RootKey rootKeyOf(const std::string& key) {
        if (key == "ok") return RootKey::ok;
        if (key == "decision") return RootKey::decision;
        if (key == "exactMatch") return RootKey::exactMatch;
        if (key == "recommendations") return RootKey::recommendations;
        if (key == "destinations") return RootKey::destinations;
        return RootKey::other;
    }

    // Keys shared by both item kinds come first; the rest depend on which list is open.
    bool itemKeyRead(const std::string& key) const {
        if (key == "score" || key == "evidence" || key == "successfulRunCount" || key == "lastUsedAt") return true;
        if (list_ == RootKey::recommendations) {
            return key == "scriptPath" || key == "relativePath" || key == "failedRunCount";
        }
        return key == "path";
    }

    // Asks the list currently open; with no list open it reports destinations' state.
    bool listFailed() const {
        return list_ == RootKey::recommendations ? recommendations.failure != nullptr : destinations.failure != nullptr;
    }

    // Members of a value kept as a shell sit at this depth and deeper: none of them is kept.
    int shellMembers_ = 0;
    // The root key last seen, which tells how the value after it is treated.
    RootKey rootKey_ = RootKey::other;
    // The list whose items are being read, set only between that list's array start and end.
    RootKey list_ = RootKey::other;
    bool itemKeyKept_ = false;
    bool itemKeyIsEvidence_ = false;
    bool inEvidence_ = false;
    bool evidenceBad_ = false;
    // Texts kept so far in the current evidence list, reset at each evidence array start.
    std::size_t evidenceCount_ = 0;
};

}  // namespace

ArtifactRecommendationResponse ArtifactRecommendationResponse::decode(std::string_view body) {
    RecommendationReplyReader reader;
    const Json kept = platform::parseJson(body, [&reader](int depth, Json::parse_event_t event, Json& parsed) {
        return reader.keep(depth, event, parsed);
    });
    // Root-level errors come first, then the first failed recommendation, then a failed
    // destination. Destination items are only returned if the kept document had the destinations
    // key.
    ArtifactRecommendationResponse response = fromJson(kept);
    response.recommendations = reader.recommendations.result();
    if (response.destinations) response.destinations = reader.destinations.result();
    return response;
}

}  // namespace tarvo
