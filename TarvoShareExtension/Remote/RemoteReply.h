#pragma once
// The REST replies of a server judged and decoded, apart from the calls that fetch them: what a
// status means, and how a body becomes the call's record.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
#include "TarvoShareExtension/Remote/HTTPTransport.h"
#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Json.h"

namespace tarvo {

// How much of a reply a call reads: what its record can sensibly take up, so that a server
// cannot make the client hold (and parse into a document many times its size) whatever it
// sends. A record of a few fields (a stat, a job's identities, an observation's answer) fits
// in far less than 64 KiB, however long its paths. A recommendation lists at most 4,000 scripts
// and 4,000 folders (kMaxRecommendationReplyItems), each of at most 1 KiB written compactly
// (kMaxRecommendationItemBytes): 8,000 items and their commas take 8,000 x 1,025 = 8,200,000
// bytes, and 8 MiB (8,388,608) leaves 188,608 for the few keys around them, so any reply the
// share would believe is read whole. An error's body is read no further than the call's bound:
// only its message is looked for, and that is cut for a person anyway.
inline constexpr std::int64_t kRecordReplyBytes = std::int64_t(64) << 10;
inline constexpr std::int64_t kRecommendationReplyBytes = std::int64_t(8) << 20;
static_assert(kRecommendationReplyBytes >=
                  std::int64_t(2 * kMaxRecommendationReplyItems * (kMaxRecommendationItemBytes + 1)) + (64 << 10),
              "a reply of the most items of the largest size fits the bound");

// A successful reply that went on past the call's bound: refused before it is parsed, the rest
// never read.
class ReplyTooLarge : public platform::LocalizedError {
public:
    // "The server's reply is larger than <limit>: too large to read." (the limit as a byte count
    // for people, in binary units: "64 KB")
    explicit ReplyTooLarge(std::int64_t limitBytes);
    std::int64_t limitBytes() const noexcept { return limitBytes_; }

private:
    std::int64_t limitBytes_;
};

// Returns for 2xx. Otherwise throws RemoteFailure: auth for 401 and 403; transport with
// httpStatus (and the body's message, if any) for 404 and 405; server with the body's message
// when there is a non-empty one; else transport with httpStatus and no message. The body's
// message is the first of "error", "detail" and "message" that holds text, in a body that is a
// JSON object; the body is read for it without building its document. Of a body that was cut
// (bodyCut), what comes before the cut counts, and a message the cut falls in is kept up to
// there and marked with "…".
void throwIfServerError(const HTTPResponse& response);

// A reply whose body is a JSON object with "ok": false is the server's no, whatever else it
// holds (identities included): throws RemoteFailure::server with the body's message (as above),
// or with `withoutMessage` when it gives none. Any other body passes.
void throwIfRefused(const HTTPResponse& response, std::string_view withoutMessage);

// The reply body as the record (Record::fromJson of the parsed body); a body that is not JSON or
// not the record fails with RemoteFailure::decoding. The status is not looked at.
template <class Record>
Record decodeReplyBody(const HTTPResponse& response) {
    try {
        return Record::fromJson(platform::parseJson(
            std::string(reinterpret_cast<const char*>(response.data.data()), response.data.size())));
    } catch (const std::exception&) {
        throw RemoteFailure::decoding();
    }
}

// Both: what a REST call returns for the reply.
template <class Record>
Record decodeReply(const HTTPResponse& response) {
    throwIfServerError(response);
    return decodeReplyBody<Record>(response);
}

}  // namespace tarvo
