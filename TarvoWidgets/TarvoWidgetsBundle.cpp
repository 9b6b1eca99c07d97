// The program's entry. Nothing else happens at start-up: the runtime takes over and serves
// the request it was started for.
#include "TarvoWidgets/TarvoWidgets.h"
#include "platform/widgetkit/WidgetExtensionMain.h"

namespace tarvo {

namespace {

// Help text handed to platform::widgetExtensionMain with the widget's configuration. It repeats
// the feed's path, the 1 MiB limit, TarvoProvider::kEventsShown (8) and
// TarvoWidgetView::kCardTextCharacters (256), so changing any of those values leaves this text
// stating the old ones until it is edited too.
constexpr const char* kAbout =
    "The activity widget shows the events the Tarvo app publishes into its app group (APP_GROUP_ID of\n"
    "the info file beside the program, or of $TARVO_BUNDLE_INFO; group.nolvek.Tarvo without one):\n"
    "the file $TARVO_HOME/containers/GROUP/widget.events.feed.v1.json or, when that is missing or\n"
    "cannot be read, the setting widget.events.feed.v1 of the group, holding the same JSON as text\n"
    "(tarvo-defaults write GROUP widget.events.feed.v1 --from FILE; a value written with --json or\n"
    "--data is not text, and is named and not read).\n"
    "The feed is a JSON object {\"schema\", \"updatedAt\", \"events\"}, each event {\"id\", \"title\",\n"
    "\"subtitle\", \"kind\", \"timestamp\", \"deeplink\" (optional)}, dates such as\n"
    "2025-01-31T09:30:00Z. A feed that cannot be read, or is larger than 1 MiB (1048576 bytes), is\n"
    "named on standard error and shown as no events. The answer carries the events the views show\n"
    "(at most 8) and the feed's eventCount; a title, subtitle or kind longer than a card can draw is\n"
    "cut to 256 characters ending in \"\u2026\", in the answer as on the cards.\n"
    "TARVO_HOME defaults to $XDG_DATA_HOME/tarvo, else ~/.local/share/tarvo; either must be an\n"
    "absolute path.\n";

}  // namespace

// Builds a TarvoWidgets value only to take its body(), then hands that and the arguments to the
// runtime. The runtime's return value becomes the program's exit status.
int TarvoWidgets::main(int argc, const char* const* argv) {
    return platform::widgetExtensionMain(TarvoWidgets().body(), argc, argv, kAbout);
}

}  // namespace tarvo
