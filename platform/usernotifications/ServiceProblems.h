#pragma once
// What a notification service finds wrong while it handles a push (sound settings that cannot be
// read or used): the push is still delivered, and the host tells the person on standard error.
#include <string>
#include <vector>

namespace platform {

// Safe from any thread.
void reportNotificationServiceProblem(std::string message);
// The problems reported since the last call, in order; the list is emptied.
std::vector<std::string> takeNotificationServiceProblems();

}  // namespace platform
