// Feeds arbitrary bytes to the client as the reply of a job submission, with a status picked by
// the first byte. Either the reply decodes, only for a 2xx whose body has every key with its
// type and says "ok": true, or it fails with the failure its status calls for: a 404 or 405 (the
// servers without a job service, which get a detached run instead) always as the transport
// failure with that status, and a 2xx that says "ok": false as the server's refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TarvoShareExtension/Remote/RemoteReply.h"
#include "TarvoShareExtension/Remote/ShareJobSubmitResponse.h"
#include "fuzz/HttpReplyCheck.h"
#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    using fuzzing::require;
    if (size == 0) return 0;
    const HTTPResponse response = fuzzing::reply(data[0], data + 1, size - 1);
    try {
        // As RemoteAPI::submitJob reads it.
        throwIfServerError(response);
        throwIfRefused(response, "refused");
        const ShareJobSubmitResponse job = decodeReplyBody<ShareJobSubmitResponse>(response);
        require(response.status >= 200 && response.status <= 299);
        const platform::Json body = platform::parseJson(std::string(response.data.begin(), response.data.end()));
        require(job.ok && body.at("ok").get<bool>());
        require(body.at("job_id").get<std::string>() == job.jobID);
        require(body.at("run_id").get<std::string>() == job.runID);
    } catch (const RemoteFailure& failure) {
        const bool success = response.status >= 200 && response.status <= 299;
        if (success && failure.kind() == RemoteFailure::Kind::server) {
            const auto body = platform::tryParseJson(std::string(response.data.begin(), response.data.end()));
            require(body && body->is_object());
            const auto ok = body->find("ok");
            require(ok != body->end() && ok->is_boolean() && !ok->get<bool>());
            fuzzing::requireReadable(failure.serverMessage());
            require(!failure.serverMessage().empty());
        } else {
            fuzzing::requireFailureFits(failure, response.status);
        }
    }
    return 0;
}
