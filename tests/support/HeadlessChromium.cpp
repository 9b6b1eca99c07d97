/*
 * Runs a page through headless chromium and reads back what a test's script collected from each
 * phone element. The script is spliced into the page ahead of its closing body tag. When a width
 * is given, the page is wrapped in an iframe of that width. The page is then written to disk and
 * dumped by the browser, and the JSON left in a pre element with id readback is cut out of the
 * dumped DOM, its entities undone, and parsed.
 */
#include "tests/support/HeadlessChromium.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace tarvo_test {

std::optional<std::string> findChromium() {
    // A non-empty TARVO_CHROMIUM wins without any check; otherwise the first executable of the two
    // usual install paths is used.
    if (const char* p = std::getenv("TARVO_CHROMIUM"); p && *p) return std::string(p);
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(p, X_OK) == 0) return std::string(p);
    }
    return std::nullopt;
}

namespace {

platform::Json readBack(const std::string& page, const std::string& phoneScript, const std::string& dir,
                        std::optional<int> windowWidth) {
    const auto chromium = findChromium();
    if (!chromium) {
        ADD_FAILURE() << "no chromium installed";
        return platform::Json::array();
    }
    std::string probed = page;
    probed.insert(probed.rfind("</body>"),
                  "<script>window.addEventListener('load', function () { var out = [], page = document;"
                  "document.querySelectorAll('.phone').forEach(function (phone) {" +
                      phoneScript +
                      "});"
                      "var pre = document.createElement('pre'); pre.id = 'readback';"
                      "pre.textContent = JSON.stringify(out); document.body.appendChild(pre); });</script>");
    // Ampersands are escaped before quotes, or the & of each &quot; just written would itself be
    // escaped a second time.
    if (windowWidth) {
        // The page in a frame of the window's width; what it read back is copied out once it has.
        probed = platform::text::replacingOccurrences(probed, "&", "&amp;");
        probed = platform::text::replacingOccurrences(probed, "\"", "&quot;");
        // The outer page's load handler copies the frame's readback text into a readback element
        // of its own, so the extraction below finds it the same way with or without a frame.
        probed = "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"page\" style=\"border:0;width:" +
                 std::to_string(*windowWidth) + "px;height:900px\" srcdoc=\"" + probed +
                 "\"></iframe><script>window.addEventListener('load', function () {"
                 "var read = document.getElementById('page').contentDocument.getElementById('readback');"
                 "var pre = document.createElement('pre'); pre.id = 'readback';"
                 "pre.textContent = read ? read.textContent : ''; document.body.appendChild(pre); });</script>"
                 "</body></html>";
    }
    const std::string file = dir + "/probed.html";
    writeFile(file, probed);
    // The virtual time budget lets the load handlers run before the DOM is dumped; HOME and the
    // profile folder both point into dir, so nothing outside it is touched.
    const ProcessResult b =
        runProgram(*chromium,
                   {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--hide-scrollbars", "--user-data-dir=" + dir + "/chromium", "--window-size=1200,1000",
                    "--virtual-time-budget=3000", "--dump-dom", "file://" + file},
                   "", {{"HOME", dir}});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    const std::string open = "<pre id=\"readback\">";
    const auto begin = b.out.find(open);
    const auto end = b.out.find("</pre>", begin);
    // Without a readback element in the dump, the test fails and an empty array is returned, as
    // for a missing browser.
    if (begin == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no read-back in " << b.out.substr(0, 2000);
        return platform::Json::array();
    }
    std::string json = b.out.substr(begin + open.size(), end - begin - open.size());
    // &amp; is undone last so that an escaped entity such as &amp;lt; in the text comes back as
    // &lt;, not as <.
    for (const auto& [entity, character] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        json = platform::text::replacingOccurrences(json, entity, character);
    }
    return platform::parseJson(json);
}

}  // namespace

platform::Json readBackPhones(const std::string& page, const std::string& phoneScript, const std::string& dir) {
    return readBack(page, phoneScript, dir, std::nullopt);
}

platform::Json readBackPhones(const std::string& page, const std::string& phoneScript, const std::string& dir,
                              int windowWidth) {
    return readBack(page, phoneScript, dir, windowWidth);
}

}  // namespace tarvo_test
