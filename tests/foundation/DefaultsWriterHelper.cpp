// Writes into a defaults suite from a process of its own, for the tests of two processes at once.
//
//   foundation_defaults_writer SUITE PREFIX COUNT
//     writes COUNT keys "<PREFIX><i>" = i, each write its own transaction;
//   foundation_defaults_writer SUITE --increment KEY COUNT
//     adds 1 to KEY COUNT times (forever when COUNT is 0), each time in one update that also
//     writes the new count under "<KEY>.copy", and prints each count on its own line;
//   foundation_defaults_writer --gate SUITE ...
//     either of the above once its standard input has ended, after printing "ready": several
//     writers let go at one moment meet the store as a program starting beside another does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/foundation/UserDefaults.h"

namespace {

int increment(platform::UserDefaults& store, const std::string& key, int count) {
    for (int i = 0; count == 0 || i < count; ++i) {
        std::int64_t now = 0;
        const bool done = store.update([&](platform::UserDefaults::Transaction& t) {
            const auto stored = t.object(key);
            const std::int64_t* value = stored ? stored->asInteger() : nullptr;
            now = (value ? *value : 0) + 1;
            t.set(key, platform::PropertyList(now));
            t.set(key + ".copy", platform::PropertyList(now));
        });
        if (!done) {
            std::fprintf(stderr, "update %d failed\n", i);
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(now));
        std::fflush(stdout);
    }
    return 0;
}

// Returns once standard input has ended.
void waitForTheGate() {
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--gate") == 0) {
        waitForTheGate();
        --argc;
        ++argv;
    }
    if (argc == 5 && std::strcmp(argv[2], "--increment") == 0) {
        auto store = platform::UserDefaults::suite(argv[1]);
        return store ? increment(*store, argv[3], std::atoi(argv[4])) : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: foundation_defaults_writer SUITE PREFIX COUNT\n"
                     "       foundation_defaults_writer SUITE --increment KEY COUNT\n"
                     "       foundation_defaults_writer --gate SUITE ...\n");
        return 2;
    }
    auto store = platform::UserDefaults::suite(argv[1]);
    if (!store) return 1;
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        if (!store->trySet(std::string(argv[2]) + std::to_string(i), platform::PropertyList(i))) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}
