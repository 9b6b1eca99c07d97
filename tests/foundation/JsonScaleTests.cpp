// Texts of a size that once took minutes to read, because each key of an object was looked for
// among all the keys before it. They are read in well under a second now; the test's time limit
// (set where it is built) is a bound for a hang, far above that and far below the old minutes.
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

namespace {

using platform::Json;

std::string objectOfKeys(int n, const std::string& value) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\":" + value + ",";
    text.back() = '}';
    return text;
}

TEST(JsonScale, AnObjectOfThreeHundredThousandKeysIsRead) {
    const Json j = platform::parseJson(objectOfKeys(300000, "0"));
    ASSERT_EQ(j.size(), 300000u);
    EXPECT_EQ(j.begin().key(), "k0");
    EXPECT_EQ(std::prev(j.end()).key(), "k299999");
    EXPECT_TRUE(j.contains("k123456"));
}

// What keep() decides is read the same way: each object that ends is placed at once, however
// many members its parent has.
TEST(JsonScale, AnObjectOfThreeHundredThousandObjectsIsReadThroughKeep) {
    int objectsEnded = 0;
    const Json j = platform::parseJson(objectOfKeys(300000, "{}"), [&](int, Json::parse_event_t event, Json&) {
        objectsEnded += event == Json::parse_event_t::object_end;
        return true;
    });
    ASSERT_EQ(j.size(), 300000u);
    EXPECT_EQ(objectsEnded, 300001);
    EXPECT_EQ(j.at("k299999"), Json::object());
}

}  // namespace
