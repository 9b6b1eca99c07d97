#pragma once
// The widget runtime as a command-line program: it serves one request of the bundle's first
// widget and prints it as JSON.
//
//   <program> placeholder|snapshot|timeline [--family NAME] [--now ISO-8601] [--html FILE]
//   <program> --help
//
// Output: {"entries": [{"date", <entry payload>, "url", "text"}], "reloadAfter"}; "text" is
// the text dump of the entry's views for the family, "reloadAfter" is set for a timeline.
// --now serves the request as of that moment; --html writes the first entry's views as an
// HTML page, which links the widget's URL only when a tap could open it: a web address, or a
// link of a scheme the bundle's info declares the app opens (CFBundleURLTypes). What the
// widget reported it could not read goes to standard error; it still answers. The page is
// written as a new file moved into place; a link at its path (/dev/stdout) is neither followed
// nor replaced: it is refused before the request is served, as is "--html -". Everything
// printed is terminal-safe. Exit status: 0 served, 1 failed (nothing to serve, a file or the
// output not written whole), 2 usage (a link where the page goes among it).
#include <iosfwd>
#include <string_view>

#include "platform/widgetkit/WidgetConfiguration.h"

namespace platform {

// about: what --help says of the widget after the usage (where its data comes from).
int widgetExtensionMain(const WidgetBundle& bundle, int argc, const char* const* argv, std::string_view about = {});
int widgetExtensionMain(const WidgetBundle& bundle, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err, std::string_view about = {});

}  // namespace platform
