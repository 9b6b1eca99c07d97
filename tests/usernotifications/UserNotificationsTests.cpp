/*
 * Tests that platform::deliverNotification turns a request and a service extension into a
 * delivery, and check which path that delivery took (handler, afterExpiry or original) and what
 * content it carries. ScriptedExtension is the test double. Its Mode decides what didReceive does
 * with the content handler: call it twice, keep it for the expiry callback, never call it, call it
 * around an exception, or call it from a worker thread. It also counts
 * serviceExtensionTimeWillExpire calls. The content tests check that mutableCopy keeps every field
 * and that user info is shared by address until one holder is given another.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/usernotifications/UNNotificationServiceExtension.h"

using namespace std::chrono_literals;
using platform::Json;
using platform::UNMutableNotificationContent;
using platform::UNNotificationContent;
using platform::UNNotificationDelivery;
using platform::UNNotificationRequest;
using platform::UNNotificationServiceExtension;
using platform::UNNotificationSound;

namespace {

// Builds request "r1" whose content has the given title, user info {"kind":"cmd"} and the default
// sound. Tests compare the delivered title with this one to tell the untouched original from
// content an extension changed.
UNNotificationRequest requestTitled(const std::string& title) {
    UNMutableNotificationContent content;
    content.setTitle(title);
    content.setUserInfo(Json{{"kind", "cmd"}});
    content.setSound(UNNotificationSound::defaultSound());
    return UNNotificationRequest("r1", content);
}

// The first duration is the handler's budget, as the fromThread test widens it to 2000 ms. Both
// are short, so tests whose extension never answers still finish quickly.
const platform::UNNotificationDeliveryOptions kFast{50ms, 50ms};

// Does whatever the test tells it, counting the platform's calls.
class ScriptedExtension : public UNNotificationServiceExtension {
public:
    // keepHandler and silent both store the handler in didReceive. They differ only in
    // serviceExtensionTimeWillExpire, where only keepHandler answers through it.
    enum class Mode { callTwice, keepHandler, silent, throwAfterDelivery, throwBeforeDelivery, fromThread };
    explicit ScriptedExtension(Mode mode) : mode_(mode) {}
    // Joins the fromThread worker. Destroying a std::thread that is still joinable calls
    // std::terminate.
    ~ScriptedExtension() override {
        if (worker_.joinable()) worker_.join();
    }

    void didReceive(const UNNotificationRequest& request, ContentHandler handler) override {
        // Works on a mutable copy, so the request's own content stays intact as the fallback the
        // platform can deliver.
        auto content = request.content().mutableCopy();
        switch (mode_) {
            case Mode::callTwice:
                content.setTitle("first");
                handler(content);
                content.setTitle("second");
                // The second call, with title "second", must be ignored.
                // OnlyTheFirstHandlerCallCounts expects "first".
                handler(content);
                break;
            case Mode::keepHandler:
            case Mode::silent: handler_ = handler; break;
            case Mode::throwAfterDelivery:
                content.setTitle("delivered");
                handler(content);
                // The handler has already delivered "delivered" before the throw, so the test
                // expects the handler path and not the original.
                throw std::runtime_error("late failure");
            case Mode::throwBeforeDelivery: throw std::runtime_error("early failure");
            case Mode::fromThread: {
                // The worker delivers only once didReceive is on its way out, as a late reply would.
                auto returned = std::make_shared<std::promise<void>>();
                // The lambda captures its own copies of the handler and content, plus the future.
                // It blocks on the future before delivering, so the handler runs only after the
                // case below has run SignalOnReturn's destructor.
                worker_ = std::thread([handler, content, returned = returned->get_future()]() mutable {
                    returned.wait();
                    content.setTitle("async");
                    handler(content);
                });
                // Its destructor fulfils the promise when the case's scope closes, that is as
                // didReceive returns, and this releases the worker.
                struct SignalOnReturn {
                    std::shared_ptr<std::promise<void>> returned;
                    ~SignalOnReturn() { returned->set_value(); }
                } signal{returned};
                break;
            }
        }
    }
    void serviceExtensionTimeWillExpire() override {
        ++expiries;
        // Calls the handler kept from didReceive twice with "expired". The missed-budget test
        // expects the afterExpiry path with that title.
        if (mode_ == Mode::keepHandler && handler_) {
            UNMutableNotificationContent late;
            late.setTitle("expired");
            handler_(late);
            handler_(late);
        }
    }

    // Tests expect 0 when the handler answered in time and 1 when the budget ran out.
    std::atomic<int> expiries{0};

private:
    Mode mode_;
    ContentHandler handler_;
    std::thread worker_;
};

}  // namespace

// Copies through a const UNNotificationContent reference, so the base type's mutableCopy is the
// one tested. Also checks that user info must be a JSON object: an array throws invalid_argument,
// and a default-constructed content starts with an object.
TEST(UserNotifications, MutableCopyKeepsEveryFieldAndUserInfoStaysAnObject) {
    UNMutableNotificationContent content;
    content.setTitle("t");
    content.setSubtitle("s");
    content.setBody("b");
    content.setUserInfo(Json{{"aps", {{"sound", "chime.caf"}}}});
    content.setSound(UNNotificationSound::soundNamed("chime.caf"));
    const UNNotificationContent& readOnly = content;
    auto copy = readOnly.mutableCopy();
    EXPECT_EQ(copy.title(), "t");
    EXPECT_EQ(copy.subtitle(), "s");
    EXPECT_EQ(copy.body(), "b");
    EXPECT_EQ(copy.userInfo(), content.userInfo());
    EXPECT_EQ(copy.sound(), content.sound());
    EXPECT_EQ(copy.sound()->description(), "named:chime.caf");
    EXPECT_EQ(UNNotificationSound::defaultSound().description(), "default");
    EXPECT_THROW(copy.setUserInfo(Json::array()), std::invalid_argument);
    EXPECT_TRUE(UNNotificationContent().userInfo().is_object());
}

// A push's user info may be a megabyte of small values, tens of megabytes once parsed: the
// request, an extension's copy and what is delivered read the one value, and a copy that is
// given another leaves the others as they were.
TEST(UserNotifications, CopiesShareTheUserInfoUntilOneIsGivenAnother) {
    UNMutableNotificationContent content;
    content.setUserInfo(Json{{"x", Json::array({Json::object(), 0})}});
    const UNNotificationRequest request("r", content);
    // These are address comparisons, not equality checks. They prove that content, request, copy
    // and delivery all read one Json value.
    const Json* held = &request.content().userInfo();
    EXPECT_EQ(&content.userInfo(), held);
    auto copy = request.content().mutableCopy();
    EXPECT_EQ(&copy.userInfo(), held);
    UNNotificationServiceExtension unchanged;
    // The base extension delivers through the handler with the request's content, so the delivered
    // user info still has the request's address.
    const auto delivery = platform::deliverNotification(unchanged, request, kFast);
    EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::handler);
    EXPECT_EQ(&delivery.content.userInfo(), held);

    // Replacing the copy's user info must leave both the request's and the delivery's value as
    // they were.
    copy.setUserInfo(Json{{"kind", "cmd"}});
    EXPECT_EQ(copy.userInfo(), (Json{{"kind", "cmd"}}));
    EXPECT_EQ(request.content().userInfo(), (Json{{"x", Json::array({Json::object(), 0})}}));
    EXPECT_EQ(delivery.content.userInfo(), request.content().userInfo());
    // A content moved away from still reads as one without user info.
    UNMutableNotificationContent moved = std::move(copy);
    EXPECT_EQ(moved.userInfo(), (Json{{"kind", "cmd"}}));
    EXPECT_TRUE(copy.userInfo().is_object());  // NOLINT(bugprone-use-after-move)
}

// callTwice answers at once, so the budget never runs out and expiries stays 0.
TEST(UserNotifications, OnlyTheFirstHandlerCallCounts) {
    ScriptedExtension ext(ScriptedExtension::Mode::callTwice);
    auto delivery = platform::deliverNotification(ext, requestTitled("push"), kFast);
    EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::handler);
    EXPECT_EQ(delivery.content.title(), "first");
    EXPECT_EQ(ext.expiries, 0);
}

TEST(UserNotifications, HandlerCalledLaterFromAnotherThreadWithinTheBudget) {
    ScriptedExtension ext(ScriptedExtension::Mode::fromThread);
    // The worker calls the handler only after didReceive has returned. With a 2000 ms budget that
    // late call still counts as the handler path, and no expiry happens.
    auto delivery = platform::deliverNotification(ext, requestTitled("push"), {2000ms, 50ms});
    EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::handler);
    EXPECT_EQ(delivery.content.title(), "async");
    EXPECT_EQ(ext.expiries, 0);
}

// keepHandler answers from the expiry callback, giving afterExpiry with "expired". silent never
// answers, so the original request content arrives, title "push" and default sound included. In
// both cases expiry is called exactly once.
TEST(UserNotifications, MissedBudgetCallsExpiryOnceThenFallsBackToTheOriginal) {
    {
        ScriptedExtension ext(ScriptedExtension::Mode::keepHandler);
        auto delivery = platform::deliverNotification(ext, requestTitled("push"), kFast);
        EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::afterExpiry);
        EXPECT_EQ(delivery.content.title(), "expired");
        EXPECT_EQ(ext.expiries, 1);
    }
    {
        ScriptedExtension ext(ScriptedExtension::Mode::silent);
        auto delivery = platform::deliverNotification(ext, requestTitled("push"), kFast);
        EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::original);
        EXPECT_EQ(delivery.content.title(), "push");
        EXPECT_EQ(delivery.content.sound(), UNNotificationSound::defaultSound());
        EXPECT_EQ(ext.expiries, 1);
    }
}

// An exception before any handler call falls back to the original content. An exception after the
// handler was called keeps what was already delivered.
TEST(UserNotifications, AFailingExtensionNeverCostsTheNotification) {
    {
        ScriptedExtension ext(ScriptedExtension::Mode::throwBeforeDelivery);
        auto delivery = platform::deliverNotification(ext, requestTitled("push"), kFast);
        EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::original);
        EXPECT_EQ(delivery.content.title(), "push");
    }
    {
        ScriptedExtension ext(ScriptedExtension::Mode::throwAfterDelivery);
        auto delivery = platform::deliverNotification(ext, requestTitled("push"), kFast);
        EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::handler);
        EXPECT_EQ(delivery.content.title(), "delivered");
    }
}

// The base class's didReceive passes the request's content to the handler unchanged, title and
// user info alike.
TEST(UserNotifications, BaseExtensionDeliversTheContentUnchanged) {
    UNNotificationServiceExtension base;
    auto delivery = platform::deliverNotification(base, requestTitled("as is"), kFast);
    EXPECT_EQ(delivery.path, UNNotificationDelivery::Path::handler);
    EXPECT_EQ(delivery.content.title(), "as is");
    EXPECT_EQ(delivery.content.userInfo(), (Json{{"kind", "cmd"}}));
}
