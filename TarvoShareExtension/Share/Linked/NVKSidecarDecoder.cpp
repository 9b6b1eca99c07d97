/*
 * Turns sidecar tickets into deployment and reply records and back, and decides which shared files
 * are usable tickets. Each record type is described by one constant table of keys, each naming a
 * member pointer or a nested decode/encode pair, and decodeKeys and encodeKeys walk that same
 * table so both directions share key names. Reading a sidecar runs from the file name, which picks
 * deployment, reply or nothing, through a size-capped read and a JSON parse to validation per
 * kind: schema, expiry, capability URL and the required ids. A failure at any step gives an empty
 * reading; only a repeated target id comes back with a reason.
 */
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"

#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/filesystem/FileHandle.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace tarvo::share {

namespace json = platform::json;
using platform::Json;

namespace {

// A key whose value a function of its own reads and writes (a nested record or a list).
template <class T>
struct NestedKey {
    // decode receives the whole parent object and the key, so it can require the key itself and
    // build paths under it for its own reads.
    void (*decode)(const Json& object, std::string_view key, T& into);
    Json (*encode)(const T& from);
};

// One required key of a record's JSON form and the field it fills.
template <class T>
struct Key {
    const char* name;
    // The alternative that is held chooses which require call reads the key; the times in
    // milliseconds are the int64 fields.
    std::variant<std::string T::*, bool T::*, std::int64_t T::*, NestedKey<T>> field;
};

// A record from its keys, read in the table's order so the first defect is the one reported.
template <class T, std::size_t N>
T decodeKeys(const Json& value, const Key<T> (&keys)[N]) {
    // Every key is read from this object form of value.
    const Json& o = json::asObject(value, "");
    T record;
    for (const Key<T>& key : keys) {
        std::visit(
            [&](const auto& field) {
                using Field = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, NestedKey<T>>) {
                    // A nested key is left wholly to its own function, including requiring that
                    // the key is present.
                    field.decode(o, key.name, record);
                } else if constexpr (std::is_same_v<Field, std::string T::*>) {
                    record.*field = json::requireString(o, key.name);
                } else if constexpr (std::is_same_v<Field, bool T::*>) {
                    record.*field = json::requireBool(o, key.name);
                } else {
                    // The one alternative left is an int64 member.
                    record.*field = json::requireInt(o, key.name);
                }
            },
            key.field);
    }
    return record;
}

// The record's JSON form, its keys in the table's order.
template <class T, std::size_t N>
Json encodeKeys(const T& record, const Key<T> (&keys)[N]) {
    Json o = Json::object();
    for (const Key<T>& key : keys) {
        std::visit(
            [&](const auto& field) {
                if constexpr (std::is_same_v<std::decay_t<decltype(field)>, NestedKey<T>>) {
                    o[key.name] = field.encode(record);
                } else {
                    // A string, bool or int64 member becomes a JSON value of the matching kind.
                    o[key.name] = record.*field;
                }
            },
            key.field);
    }
    return o;
}

using Execution = NVKLinkedExecution;
using Target = NVKLinkedTarget;
using Deployment = NVKLinkedDeployment;
using Reply = NVKInteractionReplyTicket;

// The table order is the order in which keys are checked when decoding.
constexpr Key<Execution> kExecutionKeys[] = {
    {"destination", &Execution::destination},
    {"action", &Execution::action},
    {"command", &Execution::command},
    {"expectedLifetime", &Execution::expectedLifetime},
};

constexpr Key<Target> kTargetKeys[] = {
    {"id", &Target::id},
    {"label", &Target::label},
    {"serverId", &Target::serverId},
    {"serverName", &Target::serverName},
    {"serverURL", &Target::serverURL},
    {"required", &Target::required},
    {"state", &Target::state},
    {"canApprove", &Target::canApprove},
    {"execution", NestedKey<Target>{[](const Json& o, std::string_view key, Target& t) {
                                        // execution must be an object; its contents are then held
                                        // to kExecutionKeys.
                                        t.execution = decodeNVKLinkedExecution(json::requireObject(o, key));
                                    },
                                    [](const Target& t) { return encodeJson(t.execution); }}},
};

constexpr Key<Deployment> kDeploymentKeys[] = {
    {"schema", &Deployment::schema},
    {"changeId", &Deployment::changeId},
    {"projectId", &Deployment::projectId},
    {"projectName", &Deployment::projectName},
    {"batchId", &Deployment::batchId},
    {"profileDigest", &Deployment::profileDigest},
    {"strategy", &Deployment::strategy},
    {"submissionMode", &Deployment::submissionMode},
    {"targets", NestedKey<Deployment>{[](const Json& o, std::string_view key, Deployment& d) {
                                          // Nothing here catches, so anything thrown while
                                          // decoding one element ends the decode of the whole
                                          // deployment.
                                          for (const Json& target : json::requireArray(o, key)) {
                                              d.targets.push_back(decodeNVKLinkedTarget(target));
                                          }
                                      },
                                      [](const Deployment& d) {
                                          Json targets = Json::array();
                                          // Targets are encoded in list order, keeping ticket
                                          // order across a round trip.
                                          for (const auto& t : d.targets) targets.push_back(encodeJson(t));
                                          return targets;
                                      }}},
    {"issuedAtMs", &Deployment::issuedAtMs},
    {"expiresAtMs", &Deployment::expiresAtMs},
    {"capabilityURL", &Deployment::capabilityURL},
};

constexpr Key<Reply> kReplyKeys[] = {
    {"schema", &Reply::schema},
    {"targetId", &Reply::targetId},
    {"targetLabel", &Reply::targetLabel},
    {"artifactName", &Reply::artifactName},
    {"projection", NestedKey<Reply>{[](const Json& o, std::string_view key, Reply& r) {
                                        const Json& projection = json::requireObject(o, key);
                                        for (auto it = projection.begin(); it != projection.end(); ++it) {
                                            // Every projection value must be a text, and its path
                                            // "projection.<name>" names the entry that is not.
                                            r.projection[it.key()] =
                                                json::asString(it.value(), std::string(key) + "." + it.key());
                                        }
                                    },
                                    [](const Reply& r) {
                                        Json projection = Json::object();
                                        for (const auto& [name, value] : r.projection) projection[name] = value;
                                        return projection;
                                    }}},
    {"issuedAtMs", &Reply::issuedAtMs},
    {"expiresAtMs", &Reply::expiresAtMs},
    {"capabilityURL", &Reply::capabilityURL},
};

}  // namespace

// Each decoder is its table walked by decodeKeys, and each encoder below is the same table walked
// by encodeKeys.
NVKLinkedExecution decodeNVKLinkedExecution(const Json& value) { return decodeKeys(value, kExecutionKeys); }
NVKLinkedTarget decodeNVKLinkedTarget(const Json& value) { return decodeKeys(value, kTargetKeys); }
NVKLinkedDeployment decodeNVKLinkedDeployment(const Json& value) { return decodeKeys(value, kDeploymentKeys); }
NVKInteractionReplyTicket decodeNVKInteractionReplyTicket(const Json& value) { return decodeKeys(value, kReplyKeys); }

Json encodeJson(const NVKLinkedExecution& e) { return encodeKeys(e, kExecutionKeys); }
Json encodeJson(const NVKLinkedTarget& t) { return encodeKeys(t, kTargetKeys); }
Json encodeJson(const NVKLinkedDeployment& d) { return encodeKeys(d, kDeploymentKeys); }
Json encodeJson(const NVKInteractionReplyTicket& r) { return encodeKeys(r, kReplyKeys); }

bool isValidNVKCapabilityURL(std::string_view text) {
    const auto components = platform::URLComponents::parse(text);
    // Text that does not parse, or a reference without a scheme such as a relative path, is
    // refused.
    if (!components || !components->scheme) return false;
    // Lowercased, so "HTTPS" passes as "https".
    const std::string scheme = platform::text::lowercased(*components->scheme);
    if (scheme != "http" && scheme != "https") return false;
    // A URL carrying a user or a password part is refused.
    return !components->user && !components->password;
}

std::int64_t epochMilliseconds(double epochSeconds) {
    // Truncated toward zero: 1.2345 s gives 1234 ms, and -1.2345 s gives -1234 ms.
    const double ms = std::trunc(epochSeconds * 1000.0);
    // NaN gives 0; the infinities are caught by the limits below.
    if (std::isnan(ms)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    // The int64 maximum rounds up to 2^63 as a double, and casting a value at or beyond that is
    // undefined, so the comparison uses 2^63 itself.
    if (ms >= kLimit) return std::numeric_limits<std::int64_t>::max();
    // -2^63 fits in an int64, so only values strictly below it saturate.
    if (ms < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

namespace {

enum class TicketKind { none, deployment, reply };

TicketKind kindOfName(std::string_view filename) {
    // Lowercased, so the suffix match ignores case.
    const std::string lower = platform::text::lowercased(filename);
    if (platform::text::hasSuffix(lower, kDeploymentSidecarSuffix)) return TicketKind::deployment;
    if (platform::text::hasSuffix(lower, kReturnSidecarSuffix)) return TicketKind::reply;
    return TicketKind::none;
}

// The rules every ticket obeys: its own schema, not yet expired, a capability URL to answer.
template <class Ticket>
bool passesTicketRules(const Ticket& ticket, std::string_view schema, std::int64_t nowMs) {
    // Expiry is strict: a ticket whose expiresAtMs equals nowMs counts as expired.
    return ticket.schema == schema && ticket.expiresAtMs > nowMs && isValidNVKCapabilityURL(ticket.capabilityURL);
}

// An approval names its targets by id alone: two targets of one id could not be told apart,
// neither on the screen nor in what is approved.
std::optional<std::string> repeatedTargetID(const NVKLinkedDeployment& d) {
    // The views point into d's target ids, which outlive the loop.
    std::set<std::string_view> seen;
    for (const auto& target : d.targets) {
        // The first id seen twice, in ticket order, is the one reported.
        if (!seen.insert(target.id).second) return target.id;
    }
    return std::nullopt;
}

NVKSidecarReading validDeployment(const Json& value, std::int64_t nowMs) {
    NVKLinkedDeployment d = decodeNVKLinkedDeployment(value);
    // A rule failure gives an empty reading with no reason.
    if (!passesTicketRules(d, kNVKDeploymentSchema, nowMs)) return {};
    if (d.changeId.empty() || d.batchId.empty() || d.targets.empty()) return {};
    // This is the only check that returns a reason, and unreadableDeploymentTicketText shows it to
    // the user.
    if (auto repeated = repeatedTargetID(d)) return {std::nullopt, "target " + *repeated + " is listed twice"};
    return {DecodedNVKSidecar(std::move(d)), std::nullopt};
}

NVKSidecarReading validReply(const Json& value, std::int64_t nowMs) {
    NVKInteractionReplyTicket r = decodeNVKInteractionReplyTicket(value);
    if (!passesTicketRules(r, kNVKReplySchema, nowMs)) return {};
    // A reply must name the target it answers for.
    if (r.targetId.empty()) return {};
    return {DecodedNVKSidecar(std::move(r)), std::nullopt};
}

NVKSidecarReading readKind(TicketKind kind, std::string_view contents, std::int64_t nowMs) {
    if (kind == TicketKind::none) return {};
    // The size is checked before parsing, so an oversized text is never parsed.
    if (contents.size() > static_cast<std::size_t>(kNVKSidecarByteLimit)) return {};
    try {
        // A parse failure and anything thrown while decoding a required key both end in the empty
        // reading below.
        const Json value = platform::parseJson(contents);
        // A deployment ticket that fails a rule is not tried as a reply ticket: the name decides.
        return kind == TicketKind::deployment ? validDeployment(value, nowMs) : validReply(value, nowMs);
    } catch (const std::exception&) {
        return {};
    }
}

// At most limit + 1 bytes of the file, or nothing when it cannot be opened or read.
std::optional<std::string> readAtMostOnePastLimit(const std::string& path) {
    try {
        platform::FileHandle handle = platform::FileHandle::forReading(path);
        // Reading one byte past the limit lets an oversized file show up as too long, so readKind
        // refuses it without the whole file being read.
        const std::size_t cap = static_cast<std::size_t>(kNVKSidecarByteLimit) + 1;
        std::string bytes;
        std::vector<char> buffer(64 * 1024);
        while (bytes.size() < cap) {
            // want shrinks as the cap nears, so bytes never grows past cap.
            const std::size_t want = std::min(buffer.size(), cap - bytes.size());
            const std::size_t got = handle.read(buffer.data(), want);
            // A read of zero bytes is taken as the end of the file.
            if (got == 0) break;
            bytes.append(buffer.data(), got);
        }
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

NVKSidecarReading readNVKSidecarContents(std::string_view filename, std::string_view contents, std::int64_t nowMs) {
    return readKind(kindOfName(filename), contents, nowMs);
}

std::optional<DecodedNVKSidecar> decodeNVKSidecarContents(std::string_view filename, std::string_view contents,
                                                          std::int64_t nowMs) {
    // Keeps the ticket and drops the reason.
    return readNVKSidecarContents(filename, contents, nowMs).ticket;
}

NVKSidecarReading readNVKSidecar(const TempItem& item, std::int64_t nowMs) {
    const TicketKind kind = kindOfName(item.filename);
    // The name is checked first, so files that are not tickets are never opened.
    if (kind == TicketKind::none) return {};
    // Only local file URLs are read.
    if (!item.url.isFileURL()) return {};
    const std::string path = item.url.path();
    // A reported size over the limit is refused without reading; an unreported one (not a
    // regular file) is read, but never past one byte over the limit.
    if (const auto size = platform::fileSizeResourceValue(item.url); size && *size > kNVKSidecarByteLimit) {
        return {};
    }
    // A file that cannot be opened or read gives an empty reading.
    const std::optional<std::string> contents = readAtMostOnePastLimit(path);
    if (!contents) return {};
    return readKind(kind, *contents, nowMs);
}

std::optional<DecodedNVKSidecar> decodeNVKSidecar(const TempItem& item, std::int64_t nowMs) {
    // Keeps the ticket and drops the reason.
    return readNVKSidecar(item, nowMs).ticket;
}

}  // namespace tarvo::share
