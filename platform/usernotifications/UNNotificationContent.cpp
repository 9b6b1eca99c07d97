/*
 * Makes the mutable copy, checks user info before setting it, and holds the empty object shown
 * when no user info was set.
 */
#include "platform/usernotifications/UNNotificationContent.h"

#include <stdexcept>

namespace platform {

UNMutableNotificationContent UNNotificationContent::mutableCopy() const {
    UNMutableNotificationContent copy;
    // Assigns only the base part, so the copy's user-info pointer points at the same parsed JSON.
    static_cast<UNNotificationContent&>(copy) = *this;
    return copy;
}

void UNMutableNotificationContent::setUserInfo(Json userInfo) {
    // The throw comes before the assignment, so a rejected value leaves the previous user info in
    // place.
    if (!userInfo.is_object()) throw std::invalid_argument("notification user info must be a JSON object");
    userInfo_ = std::make_shared<const Json>(std::move(userInfo));
}

const Json& UNNotificationContent::emptyUserInfo() noexcept {
    static const Json empty = Json::object();
    return empty;
}

}  // namespace platform
