#pragma once
// Pages checked in a real browser: headless chromium (Debian's, or the one TARVO_CHROMIUM
// names) lays a page out, and a script of the test's reads back from each phone of the page
// (light, then dark) what the test looks at.
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace tarvo_test {

// The browser, or none when it is not installed (the page tests then skip).
std::optional<std::string> findChromium();

// The page (HTML text) laid out by the browser, with phoneScript run for each element of class
// "phone" once the page has loaded: the script sees it as `phone` and pushes what it reads
// onto `out`. Returns what was pushed, in page order; an empty array, with the test failed,
// when the browser fails or nothing comes back. dir holds the probed page and the browser's
// profile.
platform::Json readBackPhones(const std::string& page, const std::string& phoneScript, const std::string& dir);

// The same with the page in a window windowWidth wide (a frame of that width: the browser's own
// window is never narrower than 500 px), as on a phone; the script also sees `page`, the
// window's document, to read the page's own width.
platform::Json readBackPhones(const std::string& page, const std::string& phoneScript, const std::string& dir,
                              int windowWidth);

}  // namespace tarvo_test
