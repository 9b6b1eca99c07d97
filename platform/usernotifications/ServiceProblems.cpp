/*
 * Keeps reported notification-service problems in one process-wide list under one mutex. Reporting
 * appends in order, and taking hands back the whole list and leaves it empty.
 */
#include "platform/usernotifications/ServiceProblems.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& serviceProblemsMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& serviceProblems() {
    static std::vector<std::string> problems;
    return problems;
}

}  // namespace

void reportNotificationServiceProblem(std::string message) {
    std::lock_guard lock(serviceProblemsMutex());
    serviceProblems().push_back(std::move(message));
}

std::vector<std::string> takeNotificationServiceProblems() {
    std::lock_guard lock(serviceProblemsMutex());
    // exchange swaps in an empty vector under the lock, so no message is returned twice or lost
    // between calls.
    return std::exchange(serviceProblems(), {});
}

}  // namespace platform
