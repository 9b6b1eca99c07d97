// tarvo-defaults: reads and writes the defaults stores the Tarvo programs share.
//
//   tarvo-defaults read SUITE [KEY]
//   tarvo-defaults write SUITE KEY [--string|--int|--double|--bool|--json] VALUE
//   tarvo-defaults write SUITE KEY [--string|--int|--double|--bool|--json] --from FILE|-
//   tarvo-defaults write SUITE KEY --data FILE
//   tarvo-defaults delete SUITE KEY
//
// SUITE is an app-group suite name, or "standard:PROGRAM" for a program's standard store.
// --from takes the value from a file or standard input, so that a token need not stand on a
// command line (where every user's process list shows it); no message ever quotes a value. A
// value read from a file or standard input (--from, --data) is read no further than the largest
// the store takes: a larger one is refused, and nothing is written. A read creates nothing: a
// suite without a store reads as empty. A store or value that cannot be read is an error, never
// an empty answer.
// Exit status: 0 done, 1 missing key, a store/file/value that cannot be used or output that was
// not written whole, 2 bad arguments.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/FileData.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using platform::PropertyList;
using platform::UserDefaults;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The usage, with the largest value the store takes, as the library was built.
std::string usage() {
    return "usage: tarvo-defaults read SUITE [KEY]\n"
           "       tarvo-defaults write SUITE KEY [--string|--int|--double|--bool|--json] [--] VALUE\n"
           "       tarvo-defaults write SUITE KEY [--string|--int|--double|--bool|--json] --from FILE|-\n"
           "       tarvo-defaults write SUITE KEY --data FILE\n"
           "       tarvo-defaults delete SUITE KEY\n"
           "SUITE is an app-group suite name, or standard:PROGRAM for a program's standard store.\n"
           "--from reads the value from FILE, or standard input for -, without its last line break:\n"
           "a token written so never stands on a command line. A value that begins with - goes after\n"
           "-- (write SUITE KEY --string -- -VALUE). An empty value is written as --string \"\".\n"
           "A value read with --from or --data of more than " +
           std::to_string(UserDefaults::largestValueBytes()) +
           " bytes (the most the store takes)\n"
           "is refused without reading further, and nothing is written.\n"
           "read prints JSON; a value written with --data prints as {\"$data\": BASE64}.\n"
           "The stores live under $TARVO_HOME/defaults (TARVO_HOME defaults to $XDG_DATA_HOME/tarvo,\n"
           "else ~/.local/share/tarvo; either must be an absolute path).\n";
}

struct UsageError {
    std::string message;
};

struct Failure {
    std::string message;
};

enum class ValueType { string, integer, real, boolean, json, data };

struct Arguments {
    std::vector<std::string> positional;
    std::optional<ValueType> type;
    std::string dataFile;
    std::optional<std::string> valueFile;  // --from: a file, or "-" for standard input
    bool help = false;
};

Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    bool optionsEnded = false;
    auto setType = [&](ValueType t) {
        if (args.type) throw UsageError{"only one value type may be given"};
        args.type = t;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // "-5" and "-.5" are values (negative numbers), not options.
        const bool looksNegative = a.size() >= 2 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
        if (optionsEnded || a.size() < 2 || a[0] != '-' || looksNegative) {
            args.positional.emplace_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            args.help = true;
        } else if (a == "--string") {
            setType(ValueType::string);
        } else if (a == "--int") {
            setType(ValueType::integer);
        } else if (a == "--double") {
            setType(ValueType::real);
        } else if (a == "--bool") {
            setType(ValueType::boolean);
        } else if (a == "--json") {
            setType(ValueType::json);
        } else if (a == "--data") {
            setType(ValueType::data);
            if (i + 1 >= argc) throw UsageError{"--data needs a file"};
            args.dataFile = argv[++i];
        } else if (a == "--from") {
            if (args.valueFile) throw UsageError{"only one --from may be given"};
            if (i + 1 >= argc) throw UsageError{"--from needs a file, or - for standard input"};
            args.valueFile = argv[++i];
        } else {
            // Never repeated: a token may begin with a dash.
            throw UsageError{"argument " + std::to_string(i) +
                             " begins with - but is no option of tarvo-defaults (a value that begins with - goes "
                             "after --)"};
        }
    }
    return args;
}

// The store's name as messages give it: the suite and its file.
std::string storeName(const std::string& suite, const UserDefaults& store) {
    return suite + " (" + store.databasePath() + ")";
}

// The store SUITE names; one that is there but cannot be read is refused with the reason.
std::shared_ptr<UserDefaults> openStore(const std::string& suite) {
    constexpr std::string_view kStandardPrefix = "standard:";
    std::string path;
    if (platform::text::hasPrefix(suite, kStandardPrefix)) {
        std::string program = suite.substr(kStandardPrefix.size());
        if (auto problem = UserDefaults::suiteNameProblem(program)) {
            throw UsageError{"invalid program name \"" + program + "\": " + *problem};
        }
        path = platform::paths::standardDatabasePath(program);
    } else {
        if (auto problem = UserDefaults::suiteNameProblem(suite)) {
            throw UsageError{"invalid suite name \"" + suite + "\": " + *problem};
        }
        path = platform::paths::suiteDatabasePath(suite);
    }
    std::shared_ptr<UserDefaults> store = UserDefaults::atPath(path);
    if (auto problem = store->readProblem()) {
        throw Failure{"cannot open the defaults store " + storeName(suite, *store) + ": " + *problem};
    }
    return store;
}

// What a read of one value says when the value cannot be decoded (or, read mid-way, the store
// cannot be read after all).
Failure unreadable(const std::string& suite, const UserDefaults& store, const UserDefaults::ReadError& e) {
    if (e.key().empty())
        return Failure{"cannot read the defaults store " + storeName(suite, store) + ": " + e.reason()};
    return Failure{"the value of \"" + e.key() + "\" in " + storeName(suite, store) +
                   " cannot be decoded: " + e.reason() + " (delete it, or write it anew)"};
}

template <class T>
std::optional<T> parseNumber(std::string_view s) {
    T v{};
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A value read from source that cannot be stored, whatever it holds.
Failure largerThanTheStoreTakes(const std::string& source) {
    return Failure{source + " holds more than " + std::to_string(UserDefaults::largestValueBytes()) +
                   " bytes, the most the store takes for a value; nothing was written"};
}

// The whole file, or what is wrong with it in a person's words. A file of more than maxBytes is
// refused from its size, or as soon as it has grown past it, and never read whole.
std::string readWholeFile(const std::string& path, std::size_t maxBytes) {
    platform::FileReadProblem problem;
    auto bytes = platform::readFileContents(path, problem, maxBytes);
    if (!bytes && problem.tooLarge) throw largerThanTheStoreTakes(path);
    if (!bytes) throw Failure{"cannot read " + path + ": " + problem.reason};
    return std::move(*bytes);
}

PropertyList readDataFile(const std::string& path) {
    const std::string bytes = readWholeFile(path, UserDefaults::largestValueBytes());
    return PropertyList(PropertyList::Data(bytes.begin(), bytes.end()));
}

// The value of --from: the file's text, or standard input's, without the line break that ends
// its last line (as `echo` and editors leave it). Nothing to read is refused: a producer that
// failed (`cat missing | ...`) would otherwise wipe the stored value. Reading stops past the
// largest value the store takes and its line break: a pipe without end (`yes |`) or a file of
// gigabytes is refused having cost no more than that.
std::string readValueFrom(const std::string& source) {
    const std::size_t largest = UserDefaults::largestValueBytes();
    const std::size_t withLineBreak = largest + 2;
    const std::string name = source == "-" ? std::string("standard input") : source;
    std::string text;
    if (source == "-") {
        platform::FileReadProblem problem;
        auto input = platform::readStandardInput(problem, withLineBreak);
        if (!input && problem.tooLarge) throw largerThanTheStoreTakes(name);
        if (!input) throw Failure{problem.reason + "; nothing was written"};
        text = std::move(*input);
    } else {
        text = readWholeFile(source, withLineBreak);
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    if (text.size() > largest) throw largerThanTheStoreTakes(name);
    if (text.empty()) {
        throw Failure{name + " holds no value; nothing was written (an empty value is written as --string \"\")"};
    }
    return text;
}

// The messages never quote the value: it may be a token.
PropertyList makeValue(ValueType type, const std::string& text) {
    switch (type) {
        case ValueType::string:
            // The store holds text as UTF-8; other bytes belong in --data.
            if (!platform::text::isValidUTF8(text))
                throw UsageError{"the value is not UTF-8 text (use --data for bytes)"};
            return PropertyList(text);
        case ValueType::integer: {
            auto v = parseNumber<std::int64_t>(text);
            if (!v) throw UsageError{"the value is not an integer of 64 bits"};
            return PropertyList(*v);
        }
        case ValueType::real: {
            auto v = parseNumber<double>(text);
            if (!v || !std::isfinite(*v)) throw UsageError{"the value is not a finite number"};
            return PropertyList(*v);
        }
        case ValueType::boolean: {
            std::string t = platform::text::lowercased(text);
            if (t == "true" || t == "yes" || t == "1") return PropertyList(true);
            if (t == "false" || t == "no" || t == "0") return PropertyList(false);
            throw UsageError{"the value is not a boolean (true/false, yes/no, 1/0)"};
        }
        case ValueType::json: {
            // A number the store would keep otherwise than it is written is refused, not changed.
            if (auto problem = platform::jsonNumberProblem(text))
                throw UsageError{"the JSON value cannot be stored: " + *problem};
            auto j = platform::tryParseJson(text);
            if (!j) throw UsageError{"the value is not valid JSON"};
            if (!(j->is_array() || j->is_object())) throw UsageError{"the value is not a JSON array or object"};
            auto v = PropertyList::fromPlainJson(*j);
            if (!v) throw UsageError{"the JSON value holds null, which cannot be stored"};
            return std::move(*v);
        }
        case ValueType::data: break;
    }
    throw UsageError{"internal: unexpected value type"};
}

void printJson(const platform::Json& j) {
    std::cout << platform::text::terminalSafe(platform::encodeSorted(j)) << '\n';
}

// A value as read prints it: its plain JSON, with data marked as such, since its base64 text
// would read as a string.
platform::Json printable(const PropertyList& value) {
    if (const auto* data = value.asData()) return platform::Json{{"$data", platform::base64Encode(*data)}};
    if (const auto* array = value.asArray()) {
        platform::Json items = platform::Json::array();
        for (const auto& item : *array) items.push_back(printable(item));
        return items;
    }
    if (const auto* dictionary = value.asDictionary()) {
        platform::Json entries = platform::Json::object();
        for (const auto& [key, item] : *dictionary) entries[key] = printable(item);
        return entries;
    }
    return value.toPlainJson();
}

int run(int argc, char** argv) {
    Arguments args = parseArguments(argc, argv);
    if (args.help) {
        std::cout << usage();
        return 0;
    }
    const auto& pos = args.positional;
    if (pos.empty()) throw UsageError{"no command given"};
    const std::string& command = pos[0];

    if (args.valueFile && (command != "write" || args.type == ValueType::data)) {
        throw UsageError{command == "write" ? "--from and --data cannot be given together"
                                            : command + " takes no --from"};
    }
    if (command == "read") {
        if (args.type) throw UsageError{"read takes no value type"};
        if (pos.size() < 2 || pos.size() > 3) throw UsageError{"read takes SUITE [KEY]"};
        auto store = openStore(pos[1]);
        try {
            if (pos.size() == 2) {
                const UserDefaults::Contents contents = store->contents();
                // A listing without a value it holds would pass for the whole store.
                if (!contents.undecodable.empty()) {
                    for (const auto& [key, reason] : contents.undecodable) {
                        std::cerr << "tarvo-defaults: "
                                  << platform::text::terminalSafe("the value of \"" + key + "\" in " +
                                                                  storeName(pos[1], *store) +
                                                                  " cannot be decoded: " + reason)
                                  << '\n';
                    }
                    throw Failure{std::to_string(contents.undecodable.size()) +
                                  " value(s) cannot be decoded; nothing is printed (delete them, or write them anew)"};
                }
                platform::Json all = platform::Json::object();
                for (const auto& [key, value] : contents.values) all[key] = printable(value);
                printJson(all);
                return 0;
            }
            auto value = store->object(pos[2]);
            if (!value) throw Failure{"the key \"" + pos[2] + "\" does not exist in " + pos[1]};
            printJson(printable(*value));
        } catch (const UserDefaults::ReadError& e) {
            throw unreadable(pos[1], *store, e);
        }
        return 0;
    }
    if (command == "write") {
        const ValueType type = args.type.value_or(ValueType::string);
        const bool valueGiven = type != ValueType::data && !args.valueFile;
        if (pos.size() != (valueGiven ? 4u : 3u)) {
            throw UsageError{type == ValueType::data ? "write --data takes SUITE KEY and the file"
                             : args.valueFile        ? "write --from takes SUITE KEY and the file"
                                                     : "write takes SUITE KEY VALUE"};
        }
        PropertyList value = type == ValueType::data ? readDataFile(args.dataFile)
                             : args.valueFile        ? makeValue(type, readValueFrom(*args.valueFile))
                                                     : makeValue(type, pos[3]);
        auto store = openStore(pos[1]);
        std::string problem;
        if (!store->trySet(pos[2], value, &problem)) {
            throw Failure{"could not write \"" + pos[2] + "\" to " + storeName(pos[1], *store) + ": " + problem};
        }
        return 0;
    }
    if (command == "delete") {
        if (args.type) throw UsageError{"delete takes no value type"};
        if (pos.size() != 3) throw UsageError{"delete takes SUITE KEY"};
        auto store = openStore(pos[1]);
        // A value that cannot be decoded is there all the same, and may be deleted.
        bool present = false;
        try {
            present = store->contains(pos[2]);
        } catch (const UserDefaults::ReadError& e) {
            throw unreadable(pos[1], *store, e);
        }
        if (!present) throw Failure{"the key \"" + pos[2] + "\" does not exist in " + pos[1]};
        std::string problem;
        if (!store->tryRemoveObject(pos[2], &problem)) {
            throw Failure{"could not delete \"" + pos[2] + "\" from " + storeName(pos[1], *store) + ": " + problem};
        }
        return 0;
    }
    throw UsageError{"unknown command \"" + command + "\""};
}

int runAndReport(int argc, char** argv) {
    using platform::text::terminalSafe;
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "tarvo-defaults: " << terminalSafe(e.message) << '\n' << usage();
        return kExitUsage;
    } catch (const Failure& e) {
        std::cerr << "tarvo-defaults: " << terminalSafe(e.message) << '\n';
        return kExitFailure;
    } catch (const std::exception& e) {
        std::cerr << "tarvo-defaults: " << terminalSafe(e.what()) << '\n';
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::holdClosedStandardStreams();
    platform::paths::setProgramName("tarvo-defaults");
    int status = runAndReport(argc, argv);
    // A script that keeps what was read must not take lost output for the settings.
    if (auto problem = platform::standardOutputProblem()) {
        std::cerr << "tarvo-defaults: " << *problem << '\n';
        if (status == 0) status = kExitFailure;
    }
    return status;
}
