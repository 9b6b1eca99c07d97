#pragma once
// What a widget's code finds wrong while it serves a request (an activity feed that cannot be
// read): the widget still answers, and the runtime tells the person on standard error.
#include <string>
#include <vector>

namespace platform {

// Safe from any thread.
void reportWidgetProblem(std::string message);
// The problems reported since the last call, in order; the list is emptied.
std::vector<std::string> takeWidgetProblems();

}  // namespace platform
