/*
 * Tests for PushSoundPolicy covering how a sound word becomes a token, how the stored sound map is
 * read or replaced by the built-in one, how the default token is trimmed, and how a push's fields,
 * the app-group settings and the sound folder decide the delivered sound. Tests built on the
 * PushSound fixture share its group() settings suite, its addSounds files and setSettings. The
 * precedence tests clear both settings keys before storing new ones, so no case sees an earlier
 * case's map. Sound names are always checked against the sound folder, with the default sound as
 * the fallback.
 */
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/PushSoundConfig.h"
#include "Core/PushSoundPolicy.h"
#include "tests/notify/NotifyTestSupport.h"
#include "tests/notify/ServiceHarness.h"

using platform::Json;
using tarvo::PushSoundPolicy;

namespace {

// Adds nothing of its own; group(), addSounds, setSettings, root_ and sounds_ all come from
// AppGroupFixture.
class PushSound : public notifytest::AppGroupFixture {};

// A null pointer becomes nullopt, so the tables can mark a missing value with nullptr and keep it
// apart from "", which stays an empty string.
std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

}  // namespace

// Absent, blank or "null" in any case gives no token; none, silent, off, 0 and false in any case
// give "none"; any other word is only trimmed and keeps its letter case. The NBSP and
// ideographic-space case shows Unicode spaces are trimmed too, and "nul" and "00" show the match
// is on whole words, not prefixes or numeric values.
TEST(PushSoundTokens, NormalisationVocabulary) {
    struct Case {
        const char* raw;
        const char* token;  // nullptr: no token
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {" \n\t", nullptr},
        {"null", nullptr},
        {" NULL ", nullptr},
        {"none", "none"},
        {"Silent", "none"},
        {" OFF ", "none"},
        {"0", "none"},
        {"FALSE", "none"},
        {"default", "default"},
        {"\u00A0Default\u3000", "default"},
        {"Chime.CAF", "Chime.CAF"},
        {" chime ", "chime"},
        {"nul", "nul"},
        {"00", "00"},
    };
    for (const auto& c : cases) {
        // Streaming a null char pointer is undefined, so a missing raw value is printed as
        // "(nothing)".
        EXPECT_EQ(PushSoundPolicy::normalizeToken(opt(c.raw)), opt(c.token)) << (c.raw ? c.raw : "(nothing)");
    }
}

// The built-in map has six kinds, each mapped to "default", and is what every unusable stored
// value falls back to.
TEST_F(PushSound, StoredMapReplacesTheBuiltInOneOnlyWhenUsable) {
    const auto& builtIn = tarvo::PushSoundDefaults::defaultSoundMap();
    ASSERT_EQ(builtIn.size(), 6u);
    for (const char* key : {"clipboard", "voice", "image", "cmd", "shell", "error"})
        EXPECT_EQ(builtIn.at(key), "default");

    auto suite = group();
    EXPECT_EQ(PushSoundPolicy::soundMap(suite.get()), builtIn) << "nothing stored";
    EXPECT_EQ(PushSoundPolicy::soundMap(nullptr), builtIn);

    // Nothing to use: the built-in map, and a word for each that was meant as a map.
    const std::pair<const char*, const char*> unusable[] = {
        {"   ", nullptr},
        {"{}", nullptr},
        {"[1,2]", "it is not a JSON object"},
        {"\"text\"", "it is not a JSON object"},
        {"{not json", "it is not JSON"},
        {"{\" \": \"x\", \"a\": \"  \"}", "every name or sound in it is blank"},
        {"42", "it is not a JSON object"},
    };
    for (const auto& [stored, problem] : unusable) {
        // Each case overwrites the same key, so only the current stored text is read.
        suite->set("push.soundMapJSON", std::string(stored));
        std::vector<std::string> problems;
        // Blank text and "{}" fall back silently with no problem reported; every other unusable
        // value adds exactly one message naming the reason.
        EXPECT_EQ(PushSoundPolicy::soundMap(suite.get(), &problems), builtIn) << stored;
        if (problem) {
            EXPECT_EQ(problems,
                      std::vector<std::string>{std::string("the sound map push.soundMapJSON cannot be used: ") +
                                               problem + "; the built-in map is used"})
                << stored;
        } else {
            EXPECT_TRUE(problems.empty()) << stored;
        }
    }

    // Names and string values are trimmed; numbers become their text, booleans "1" or "0", null
    // "<null>", a list its compact JSON, and an entry whose value is empty is dropped. The "nil"
    // entry survives here because silence and null words are read later, at lookup.
    suite->set("push.soundMapJSON",
               std::string(R"({" voice ": " chime.caf ", "n": 0, "f": 1.5, "t": true, "z": false, "nil": null,
                               "list": ["a"], "empty": ""})"));
    const std::map<std::string, std::string> expected{
        {"voice", "chime.caf"}, {"n", "0"},          {"f", "1.5"}, {"t", "1"}, {"z", "0"},
        {"nil", "<null>"},      {"list", "[\"a\"]"},
    };
    EXPECT_EQ(PushSoundPolicy::soundMap(suite.get()), expected);

    // The map written as an object itself (tarvo-defaults write ... --json) is the same map; a
    // value of another type is named.
    suite->set("push.soundMapJSON", platform::PropertyList(platform::PropertyList::Dictionary{
                                        {" cmd ", "none"}, {"n", platform::PropertyList(std::int64_t{0})}}));
    // A dictionary stored directly is read like the JSON object: the key " cmd " is trimmed and
    // the int64 0 becomes "0".
    EXPECT_EQ(PushSoundPolicy::soundMap(suite.get()),
              (std::map<std::string, std::string>{{"cmd", "none"}, {"n", "0"}}));
    // A stored list gets its own wording, "it is a list", rather than the "not a JSON object" of
    // the JSON text cases.
    suite->set("push.soundMapJSON", platform::PropertyList(platform::PropertyList::Array{platform::PropertyList("x")}));
    std::vector<std::string> problems;
    EXPECT_EQ(PushSoundPolicy::soundMap(suite.get(), &problems), builtIn);
    EXPECT_EQ(problems, std::vector<std::string>{"the sound map push.soundMapJSON cannot be used: it is a list, not a "
                                                 "JSON object; the built-in map is used"});
}

// Blank or missing gives "default", but " OFF " only loses its spaces; turning it into silence
// happens later, as the "default token OFF" case below shows.
TEST_F(PushSound, DefaultTokenIsTrimmedButNotNormalised) {
    auto suite = group();
    EXPECT_EQ(PushSoundPolicy::defaultToken(suite.get()), "default");
    suite->set("push.soundDefault", std::string("  \n"));
    EXPECT_EQ(PushSoundPolicy::defaultToken(suite.get()), "default");
    suite->set("push.soundDefault", std::string(" OFF "));
    EXPECT_EQ(PushSoundPolicy::defaultToken(suite.get()), "OFF");
    EXPECT_EQ(PushSoundPolicy::defaultToken(nullptr), "default");
}

// The precedence and every fallback, end to end through the service: the push's fields, the
// settings in the app group, and the sound folder.
TEST_F(PushSound, PrecedenceFromPushToSettingsToBundle) {
    // Chime.CAF next to chime.caf lets the cases check that letter case picks the file; noext has
    // no extension.
    addSounds({"chime.caf", "alert.old.caf", "ping.wav", "Chime.CAF", "noext"});
    struct Case {
        const char* name;
        const char* soundMap;      // push.soundMapJSON, or nullptr
        const char* soundDefault;  // push.soundDefault, or nullptr
        Json userInfo;
        const char* sound;
    };
    const Json chimeAps = {{"sound", "chime.caf"}};
    // Order shown by the cases: a non-blank sound_key looked up in the map wins; an unknown
    // sound_key hides aps.sound and falls to the kind; a string aps.sound beats the kind; the kind
    // lookup is trimmed but case-sensitive; then push.soundDefault. A named file not in the folder
    // gives "default". A dictionary aps.sound is ignored, so the "off" default gives "none".
    const Case cases[] = {
        {"no settings, built-in kind", nullptr, nullptr, {{"kind", "cmd"}}, "default"},
        {"no settings, unmapped kind", nullptr, nullptr, {{"kind", "deploy"}}, "default"},
        {"no kind at all", nullptr, nullptr, Json::object(), "default"},
        {"standard sound in bundle", nullptr, nullptr, {{"aps", chimeAps}}, "named:chime.caf"},
        {"standard sound missing", nullptr, nullptr, {{"aps", {{"sound", "gong.caf"}}}}, "default"},
        {"standard sound untrimmed", nullptr, nullptr, {{"aps", {{"sound", "  chime.caf \n"}}}}, "named:chime.caf"},
        {"standard sound as dictionary", nullptr, "off", {{"aps", {{"sound", {{"name", "chime.caf"}}}}}}, "none"},
        {"map entry for sound key wins",
         R"({"alarm":"ping.wav"})",
         nullptr,
         {{"sound_key", " alarm "}, {"aps", chimeAps}},
         "named:ping.wav"},
        {"unknown sound key hides the standard sound",
         R"({"cmd":"Silent"})",
         nullptr,
         {{"sound_key", "ghost"}, {"aps", chimeAps}, {"kind", "cmd"}},
         "none"},
        {"unknown sound key, unmapped kind: default token",
         R"({"cmd":"Silent"})",
         "ping.wav",
         {{"sound_key", "ghost"}, {"aps", chimeAps}, {"kind", "x"}},
         "named:ping.wav"},
        {"blank sound key lets the standard sound in",
         R"({"cmd":"Silent"})",
         nullptr,
         {{"sound_key", "  "}, {"aps", chimeAps}, {"kind", "cmd"}},
         "named:chime.caf"},
        {"kind mapped to silence", R"({"cmd":"Silent"})", nullptr, {{"kind", "cmd"}}, "none"},
        {"kind lookup is trimmed but exact", R"({"cmd":"Silent"})", nullptr, {{"kind", " cmd "}}, "none"},
        {"kind lookup keeps letter case", R"({"cmd":"Silent"})", nullptr, {{"kind", "CMD"}}, "default"},
        {"standard sound beats the kind",
         R"({"cmd":"Silent"})",
         nullptr,
         {{"kind", "cmd"}, {"aps", chimeAps}},
         "named:chime.caf"},
        {"stored map replaces the built-in one", R"({"voice":"chime.caf"})", "off", {{"kind", "clipboard"}}, "none"},
        {"stored map entry applies", R"({"voice":"chime.caf"})", "off", {{"kind", "voice"}}, "named:chime.caf"},
        {"array map falls back to built-in", "[1]", "off", {{"kind", "cmd"}}, "default"},
        {"malformed map falls back to built-in", "{\"cmd\":", "off", {{"kind", "cmd"}}, "default"},
        {"blank map falls back to built-in", R"({" ":"x","y":" "})", "off", {{"kind", "cmd"}}, "default"},
        {"number 0 means silence", R"({"cmd":0})", nullptr, {{"kind", "cmd"}}, "none"},
        {"null entry is skipped", R"({"cmd":"null"})", "chime.caf", {{"kind", "cmd"}}, "named:chime.caf"},
        {"null standard sound is skipped", nullptr, "ping.wav", {{"aps", {{"sound", "NULL"}}}}, "named:ping.wav"},
        {"default token OFF", nullptr, "OFF", {{"kind", "deploy"}}, "none"},
        {"default token null", nullptr, "null", {{"kind", "deploy"}}, "default"},
        {"default token blank", nullptr, "  ", {{"kind", "deploy"}}, "default"},
        {"token Default with blanks", R"({"alarm":"  Default  "})", "off", {{"sound_key", "alarm"}}, "default"},
        {"token keeps its letter case",
         R"({"alarm":"Chime.CAF"})",
         nullptr,
         {{"sound_key", "alarm"}},
         "named:Chime.CAF"},
        {"lookup is exact in letter case", R"({"alarm":"CHIME.caf"})", nullptr, {{"sound_key", "alarm"}}, "default"},
        {"two dots: name alert.old, type caf",
         R"({"alarm":"alert.old.caf"})",
         nullptr,
         {{"sound_key", "alarm"}},
         "named:alert.old.caf"},
        {"name without extension", nullptr, nullptr, {{"aps", {{"sound", "noext"}}}}, "named:noext"},
        {"silence words in the push", nullptr, nullptr, {{"aps", {{"sound", "false"}}}}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto suite = group();
        // Both keys are removed first because setSettings is given nullopt for an absent setting,
        // and a value left from the previous case would change the result.
        suite->removeObject("push.soundMapJSON");
        suite->removeObject("push.soundDefault");
        setSettings(c.soundMap ? opt(c.soundMap) : std::nullopt, c.soundDefault ? opt(c.soundDefault) : std::nullopt);
        auto delivered = notifytest::receive({"", "", "", c.userInfo});
        EXPECT_EQ(delivered.sound(), c.sound);
        // One handler call in every case shows a fallback still delivers exactly one notification.
        EXPECT_EQ(delivered.handlerCalls, 1);
    }
}

// A token names its sound file with or without the extension; the notification names the file
// in full. Of several files with that name, the first in byte order plays, whatever order the
// folder lists them in.
TEST_F(PushSound, ANameWithoutItsExtensionFindsItsFile) {
    // Three bell files: in byte order "bell.aiff" < "bell.caf" < "bell.wav", since 'a' < 'c' <
    // 'w', so "bell" plays bell.aiff.
    addSounds({"chime.caf", "alert.old.caf", "bell.wav", "bell.caf", "bell.aiff", "ping.wav", "gong"});
    const std::pair<const char*, const char*> cases[] = {
        {"chime", "named:chime.caf"}, {"alert.old", "named:alert.old.caf"},
        {"bell", "named:bell.aiff"},  {"gong", "named:gong"},  // a file without an extension
        {"Chime", "default"},                                  // letter case counts
        {"ping.caf", "default"},                               // another extension is not the file
        {"chime.", "default"},
    };
    for (const auto& [token, sound] : cases) {
        // As the sound map's entry for the push's kind, and as the push's own standard sound.
        setSettings(Json{{"cmd", token}}.dump(), std::nullopt);
        EXPECT_EQ(notifytest::receive({"", "", "", {{"kind", "cmd"}}}).sound(), sound) << token;
        EXPECT_EQ(notifytest::receive({"", "", "", {{"aps", {{"sound", token}}}}}).sound(), sound) << token;
    }
}

// A sound name from a push or a setting names a file in the sound folder and nothing else.
TEST_F(PushSound, SoundNamesNeverReachOutsideTheSoundFolder) {
    // ".caf" and "x." exist in the folder yet appear among the refused names: a name that is only
    // an extension, or ends in a dot, finds no file even when one is there.
    addSounds({"chime.caf", ".caf", "x."});
    notifytest::writeFile(root_ / "bundle" / "secret.caf", "outside");
    notifytest::writeFile(sounds_ / "sub" / "inner.caf", "nested");
    notifytest::writeFile(root_ / "bundle" / "Sounds.caf", "sibling");
    const auto& bundle = platform::Bundle::main();
    // These two succeed, so each refusal below comes from the name itself and not from a missing
    // folder.
    ASSERT_TRUE(PushSoundPolicy::bundleHasResource("chime.caf", bundle));
    ASSERT_TRUE(PushSoundPolicy::bundleHasResource(" chime.caf ", bundle));

    // The NUL cases are built with explicit lengths so the NUL stays inside the string; the check
    // must see the whole name, not stop at the NUL.
    const std::string unsafe[] = {
        "../secret.caf",
        "..",
        ".",
        "sub/inner.caf",
        "sub",
        "/etc/passwd",
        "..\\secret.caf",
        "sub\\inner.caf",
        std::string("chime.caf\0.wav", 14),
        std::string("chime\0.caf", 10),
        ".caf",
        "x.",
        "",
        "  ",
        "../Sounds.caf",
        root_.string() + "/bundle/secret.caf",
    };
    for (const auto& name : unsafe) {
        EXPECT_FALSE(PushSoundPolicy::bundleHasResource(name, bundle)) << name;
        // Each refused name also turns into the default notification sound and, through the
        // service, a "default" delivery.
        EXPECT_EQ(PushSoundPolicy::notificationSound(name, bundle), platform::UNNotificationSound::defaultSound())
            << name;
        auto delivered = notifytest::receive({"", "", "", {{"aps", {{"sound", name}}}}});
        EXPECT_EQ(delivered.sound(), "default") << name;
    }
}
