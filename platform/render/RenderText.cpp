#include "platform/render/RenderText.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace platform::render {

std::string formatNumber(double v) {
    char buf[32];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.10g", v);
    }
    return buf;
}

std::string quoted(std::string_view s) {
    // The encoder escapes C0 controls only; a dump is printed to a terminal as it stands.
    return text::terminalSafe(
        Json(std::string(s)).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string escapeHtml(std::string_view s) {
    // The controls shown as the terminal shows them: a page is printed with cat as often as it is
    // opened, and a bidirectional override would reorder a label in the browser too.
    const std::string safe = text::terminalSafe(s);
    std::string out;
    out.reserve(safe.size());
    for (char c : safe) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace platform::render
