#include "TarvoNotificationExtension/NotificationService.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <memory>
#include <vector>

#include "Core/PushShared.h"
#include "Core/PushSoundPolicy.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/usernotifications/ServiceProblems.h"

namespace tarvo {

namespace {

using platform::Json;
using platform::RegexError;
using platform::RegularExpression;
using platform::text::trimmed;

constexpr std::string_view kPartSeparator = " \u00B7 ";
constexpr std::string_view kArrow = " \u2192 ";

// A payload value as text: absent or not text reads as empty.
std::string textValue(const Json& userInfo, const char* key) {
    if (!userInfo.is_object()) return {};
    auto it = userInfo.find(key);
    if (it == userInfo.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// The exit code as the relay sent it: a number as its digits, a text as itself. Null, lists
// and objects carry no exit code, so they count as absent rather than printing their shape.
std::optional<std::string> exitCodeDescription(const Json& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    auto it = userInfo.find("exit_code");
    if (it == userInfo.end() || it->is_null() || it->is_array() || it->is_object()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_number_float()) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, it->get<double>());
        if (ec == std::errc()) return std::string(buf, end);
    }
    return std::nullopt;
}

// The last component of a slash-separated path; trailing slashes do not count, and a path of
// only slashes is "/".
std::string lastPathComponent(std::string_view path) {
    if (path.empty()) return {};
    const auto lastNonSlash = path.find_last_not_of('/');
    if (lastNonSlash == std::string_view::npos) return "/";
    path = path.substr(0, lastNonSlash + 1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether the "artifact:" found at offset in text is the end of the words "no artifact:" (the
// word "no", in any letter case, then blanks).
bool saysNoArtifact(std::string_view text, std::size_t offset) {
    std::size_t end = std::min(offset, text.size());
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (end == offset || end < 2) return false;
    const std::string word = platform::text::lowercased(text.substr(end - 2, 2));
    if (word != "no") return false;
    if (end == 2) return true;
    const auto before = static_cast<unsigned char>(text[end - 3]);
    // "no" must be a word of its own ("piano artifact:" names one).
    return !(std::isalnum(before) || before >= 0x80 || before == '_');
}

// The retired tail's name, matched in any letter case. Only ASCII letters fold to its letters.
constexpr std::string_view kRetiredTail = "default@main";

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where the run of white space (and line breaks) that ends at `end` begins; `end` when the
// character before it is none. The text is valid UTF-8.
std::size_t whitespaceStartBefore(std::string_view text, std::size_t end) {
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::u32string c = platform::text::toUTF32(text.substr(start, end - start));
        if (c.size() != 1 || !platform::text::isWhitespaceOrNewline(c[0])) break;
        end = start;
    }
    return end;
}

}  // namespace

NotificationService::NotificationService() = default;

void NotificationService::didReceive(const platform::UNNotificationRequest& request, ContentHandler handler) {
    contentHandler = std::move(handler);
    bestAttempt = request.content().mutableCopy();
    auto& content = *bestAttempt;
    // Read in place: the copy shares the request's user info, which can be a megabyte of small
    // values, and nothing here replaces it.
    const Json& userInfo = content.userInfo();

    content.setTitle(stripRetiredLineageProjection(content.title()));
    content.setSubtitle(stripRetiredLineageProjection(content.subtitle()));
    content.setBody(stripRetiredLineageProjection(content.body()));

    humanizeRunNotification(content, userInfo);

    const std::string soundKey = trimmed(textValue(userInfo, "sound_key"));
    std::optional<std::string> explicitToken;
    if (soundKey.empty()) {
        auto aps = userInfo.find("aps");
        if (aps != userInfo.end() && aps->is_object()) {
            auto sound = aps->find("sound");
            if (sound != aps->end() && sound->is_string()) explicitToken = sound->get<std::string>();
        }
    }
    std::optional<std::string> fallbackKind;
    if (auto kind = userInfo.find("kind"); kind != userInfo.end() && kind->is_string()) {
        fallbackKind = trimmed(kind->get<std::string>());
    }
    std::shared_ptr<platform::UserDefaults> store;
    try {
        store = PushShared::defaults();
    } catch (const std::exception&) {
        // Without readable settings the defaults decide.
    }
    // Settings that cannot be read or used never stop the push; the person learns of them.
    std::vector<std::string> problems;
    const auto token = PushSoundPolicy::resolveToken(explicitToken, soundKey, fallbackKind, store.get(), &problems,
                                                     &platform::Bundle::main());
    for (auto& problem : problems) platform::reportNotificationServiceProblem(std::move(problem));
    content.setSound(PushSoundPolicy::notificationSound(token, platform::Bundle::main()));

    // The handler is the platform's for this one request: once called, it is gone, so a late
    // expiry cannot deliver the notification a second time.
    auto deliver = std::move(contentHandler);
    contentHandler = nullptr;
    if (deliver) deliver(content);
}

void NotificationService::serviceExtensionTimeWillExpire() {
    if (!contentHandler || !bestAttempt) return;
    auto deliver = std::move(contentHandler);
    contentHandler = nullptr;
    deliver(*bestAttempt);
}

std::string NotificationService::stripRetiredLineageProjection(std::string_view text) {
    // A scan from the end rather than the pattern "(?i)(?:\s*/\s*default@main)+\s*$": a search
    // for that pattern tries every blank and slash of the text as a start, and a long run of
    // tails that ends in something else costs it the engine's work limit on each field.
    std::string repaired;
    if (!platform::text::isValidUTF8(text)) {
        repaired = platform::text::fromUTF32(platform::text::toUTF32(text));
        text = repaired;
    }
    std::size_t end = whitespaceStartBefore(text, text.size());
    std::size_t cut = text.size();
    while (end >= kRetiredTail.size() &&
           asciiEqualIgnoringCase(text.substr(end - kRetiredTail.size(), kRetiredTail.size()), kRetiredTail)) {
        std::size_t slash = whitespaceStartBefore(text, end - kRetiredTail.size());
        if (slash == 0 || text[slash - 1] != '/') break;
        cut = whitespaceStartBefore(text, slash - 1);
        end = cut;
    }
    return trimmed(text.substr(0, cut));
}

void NotificationService::humanizeRunNotification(platform::UNMutableNotificationContent& content,
                                                  const Json& userInfo) {
    using platform::text::hasPrefix;
    using platform::text::lowercased;

    const std::string kind = lowercased(textValue(userInfo, "kind"));
    if (!hasPrefix(kind, "run_")) return;

    std::string phase;
    if (auto it = userInfo.find("phase"); it != userInfo.end() && it->is_string()) {
        phase = it->get<std::string>();
    } else {
        phase = kind.substr(4);
    }
    // Blanks around the phase (or standing for its underscores) would show as gaps in the title.
    phase = trimmed(platform::text::replacingOccurrences(phase, "_", " "));
    if (phase == "degraded") phase = "completed with warning";

    const std::string artifact = trimmed(textValue(userInfo, "artifact_name"));
    const std::string script = trimmed(textValue(userInfo, "script_name"));
    const std::string duration = trimmed(textValue(userInfo, "duration_label"));
    const std::string server = trimmed(textValue(userInfo, "server_label"));
    const std::string location = trimmed(textValue(userInfo, "location_label"));
    const std::string failure = trimmed(textValue(userInfo, "failure_line"));
    const std::string prompt = trimmed(textValue(userInfo, "input_prompt"));
    const std::string summary = trimmed(textValue(userInfo, "result_summary"));

    if (artifact.empty() && script.empty() && duration.empty()) {
        const std::string found = recoverArtifact(content.body());
        if (found.empty()) return;
        std::string body = found;
        if (!phase.empty()) body += std::string(kPartSeparator) + phase;
        content.setBody(std::move(body));
        return;
    }

    std::string action = trimmed(textValue(userInfo, "action_label"));
    if (action.empty()) {
        if (!script.empty() && hasPrefix(lowercased(script), "build")) {
            action = "Build";
        } else if (!artifact.empty()) {
            action = "Deployment";
        } else {
            action = "Run";
        }
    }
    // Without a phase there is nothing to say of the run in the title: the push's own stays.
    if (!phase.empty()) content.setTitle(joinNonEmpty({server, action + " " + phase}, kPartSeparator));

    std::string target;
    if (!artifact.empty() && !location.empty()) {
        target = artifact + std::string(kArrow) + location;
    } else {
        target = artifact.empty() ? location : artifact;
    }
    const std::string firstLine = joinNonEmpty({target, script, duration}, kPartSeparator);

    std::vector<std::string> detail;
    auto contains = [&](std::string_view needle) { return kind.find(needle) != std::string::npos; };
    if (contains("waiting_for_input")) {
        detail.push_back(prompt.empty() ? std::string("sudo password required") : prompt);
    } else if (contains("degraded")) {
        detail.push_back(summary.empty() ? std::string("One or more optional capabilities are unavailable") : summary);
    } else if (contains("failed") || contains("lost") || contains("stopped")) {
        if (auto code = exitCodeDescription(userInfo); code && !code->empty() && *code != "0") {
            detail.push_back("exit " + *code);
        }
        detail.push_back(failure);
    }
    const std::string secondLine = joinNonEmpty(detail, kPartSeparator);

    content.setBody(secondLine.empty() ? firstLine : firstLine + "\n" + secondLine);
}

std::string NotificationService::recoverArtifact(std::string_view from) {
    static constexpr std::array<const char*, 2> patterns{
        R"(artifact:\s*'\s*'([^']+)')",
        R"(artifact:\s*['\"]?([^'\"\n]+))",
    };
    for (const char* pattern : patterns) {
        try {
            const RegularExpression expression(pattern, RegularExpression::caseInsensitive);
            auto match = expression.firstMatch(from);
            if (!match) continue;
            // "No artifact: the job had nothing to upload" says there is none.
            if (saysNoArtifact(from, match->range(0)->location)) return {};
            auto captured = match->group(1);
            if (!captured) continue;
            // The blanks before a pair of empty quotes, or "none", name no file.
            std::string name = trimmed(lastPathComponent(trimmed(*captured)));
            if (name.empty()) continue;
            const std::string lower = platform::text::lowercased(name);
            if (lower == "none" || lower == "(none)") return {};
            return name;
        } catch (const RegexError&) {
            // A pattern that cannot run gives way to the next one.
        }
    }
    return {};
}

}  // namespace tarvo
