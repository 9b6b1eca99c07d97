#include "TarvoShareExtension/Remote/RemoteReply.h"

#include <optional>

namespace tarvo {

namespace {

std::optional<platform::Json> bodyObject(const std::vector<std::uint8_t>& data) {
    auto parsed = platform::tryParseJson(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<std::string> messageOf(const platform::Json& object) {
    for (const char* key : {"error", "detail", "message"}) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> serverMessage(const std::vector<std::uint8_t>& data) {
    auto parsed = bodyObject(data);
    return parsed ? messageOf(*parsed) : std::nullopt;
}

}  // namespace

void throwIfServerError(const HTTPResponse& response) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    if (status == 401 || status == 403) throw RemoteFailure::auth();
    auto message = serverMessage(response.data);
    if (status == 404 || status == 405) {
        throw RemoteFailure::transport(TransportError::httpStatus(status, message));
    }
    if (message && !message->empty()) throw RemoteFailure::server(*message);
    throw RemoteFailure::transport(TransportError::httpStatus(status, std::nullopt));
}

void throwIfRefused(const HTTPResponse& response, std::string_view withoutMessage) {
    const auto parsed = bodyObject(response.data);
    if (!parsed) return;
    const auto ok = parsed->find("ok");
    if (ok == parsed->end() || !ok->is_boolean() || ok->get<bool>()) return;
    const auto message = messageOf(*parsed);
    throw RemoteFailure::server(message && !message->empty() ? *message : std::string(withoutMessage));
}

}  // namespace tarvo
