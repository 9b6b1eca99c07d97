#pragma once
// Cancellation of the current task: the error thrown when a task notices it was cancelled, and the
// two checks a task body makes between its steps.
#include "platform/concurrency/Async.h"
#include "platform/foundation/ErrorInfo.h"

#include <exception>

namespace platform {

// Thrown by checkCancellation(), by a cancelled sleep and by a cancelled wait of this runtime.
// It is an NSError so that it passes through the system's error handling like any platform
// failure. Its text is what a person may read wherever a cancellation ends up described, so it
// names neither a language nor a type.
class CancellationError : public NSError {
public:
    static constexpr const char* kDomain = "platform.cancellation";
    static constexpr std::int64_t kCode = 1;
    static constexpr const char* kDescription = "Cancelled.";
    CancellationError();
};

// True when the current task has been cancelled. Never throws.
Async<bool> isCancelled();

// Throws CancellationError when the current task has been cancelled.
Async<void> checkCancellation();

// True for CancellationError and for an Asio operation_aborted system_error (what an interrupted
// Asio operation reports). Lets callers treat both as "cancelled".
bool isCancellationError(const std::exception& e) noexcept;
bool isCancellationError(const std::exception_ptr& e) noexcept;

}  // namespace platform
