/*
 * Keeps a process-wide list of reported problems behind one function-local mutex. Reporting
 * appends under the lock, and taking swaps the list for an empty one under the same lock.
 */
#include "platform/widgetkit/WidgetProblems.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& problemsMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& reportedProblems() {
    static std::vector<std::string> problems;
    return problems;
}

}  // namespace

void reportWidgetProblem(std::string message) {
    std::lock_guard lock(problemsMutex());
    reportedProblems().push_back(std::move(message));
}

std::vector<std::string> takeWidgetProblems() {
    std::lock_guard lock(problemsMutex());
    return std::exchange(reportedProblems(), {});
}

}  // namespace platform
