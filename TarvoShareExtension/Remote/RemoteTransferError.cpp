/*
 * Builds the failures of command-stream operations: each factory fixes the kind and operation and
 * passes the message through displayText, and the constructor composes the text shown to a person
 * from them.
 */
#include "TarvoShareExtension/Remote/RemoteTransferError.h"

#include "Core/DisplayText.h"

namespace tarvo {

// The base is built before the members, so operation is read here before it is moved into
// operation_. Example: "Upload" and "disk full" give "Upload failed: disk full".
RemoteTransferError::RemoteTransferError(Kind kind, std::string operation, std::string message,
                                         std::string serverOutput)
    : LocalizedError(kind == Kind::invalidDestination ? std::string("Invalid destination path.")
                                                      : operation + " failed: " + message),
      kind_(kind),
      operation_(std::move(operation)),
      message_(std::move(message)),
      serverOutput_(std::move(serverOutput)) {}

RemoteTransferError RemoteTransferError::uploadFailed(std::string message, std::string serverOutput) {
    // message() holds the displayText form too, so it matches the shown text.
    return RemoteTransferError(Kind::uploadFailed, "Upload", displayText(message), std::move(serverOutput));
}

RemoteTransferError RemoteTransferError::invalidDestination() {
    // Its fixed text ignores operation and message, which stay empty.
    return RemoteTransferError(Kind::invalidDestination, "", "");
}

RemoteTransferError RemoteTransferError::commandFailed(std::string operation, std::string message,
                                                       std::string serverOutput) {
    return RemoteTransferError(Kind::commandFailed, std::move(operation), displayText(message),
                               std::move(serverOutput));
}

}  // namespace tarvo
