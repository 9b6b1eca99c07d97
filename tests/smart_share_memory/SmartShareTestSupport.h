#pragma once
// Helpers shared by the smart-share memory tests: a listing's entries (of the recognition tests)
// and a defaults store for the memory to live in.
#include <memory>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "tests/artifact_recognition/ArtifactTestSupport.h"
#include "tests/support/TempHome.h"

namespace tarvo::testing {

// A defaults store in a fresh temporary Tarvo home, removed afterwards.
class TempDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        defaults_ = platform::UserDefaults::atPath(home_.path() + "/group.sqlite");
        ASSERT_NE(defaults_, nullptr);
    }
    void TearDown() override { defaults_.reset(); }
    platform::UserDefaults& defaults() { return *defaults_; }

private:
    tarvo_test::TempHome home_{"artifacts"};
    std::shared_ptr<platform::UserDefaults> defaults_;
};

}  // namespace tarvo::testing
