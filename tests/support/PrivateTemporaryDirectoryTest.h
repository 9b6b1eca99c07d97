#pragma once
// A test whose file manager hands out a temporary directory of the test's own, outDir(): the code
// under test puts its temporary files there (the platform's item providers their handed copies),
// so a test sees what is left behind; in() names a path beside it for the test's own input.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/filesystem/FileManager.h"
#include "tests/support/TempHome.h"

namespace tarvo_test {

class PrivateTemporaryDirectoryTest : public ::testing::Test {
protected:
    explicit PrivateTemporaryDirectoryTest(const std::string& tag) : tmp_(tag) {}

    void SetUp() override {
        std::filesystem::create_directories(tmp_ / "out");
        platform::FileManager::defaultManager().setTemporaryDirectoryForTesting(outDir());
    }
    void TearDown() override { platform::FileManager::defaultManager().setTemporaryDirectoryForTesting(std::nullopt); }

    std::string outDir() const { return tmp_ / "out"; }
    std::string in(const std::string& rel) const { return tmp_ / ("in/" + rel); }

    TempDir tmp_;
};

}  // namespace tarvo_test
