#include "TarvoShareExtension/Remote/RemoteTransferError.h"

#include "Core/DisplayText.h"

namespace tarvo {

RemoteTransferError::RemoteTransferError(Kind kind, std::string operation, std::string message)
    : LocalizedError(kind == Kind::invalidDestination ? std::string("Invalid destination path.")
                                                      : operation + " failed: " + message),
      kind_(kind),
      operation_(std::move(operation)),
      message_(std::move(message)) {}

RemoteTransferError RemoteTransferError::uploadFailed(std::string message) {
    return RemoteTransferError(Kind::uploadFailed, "Upload", displayText(message));
}

RemoteTransferError RemoteTransferError::invalidDestination() {
    return RemoteTransferError(Kind::invalidDestination, "", "");
}

RemoteTransferError RemoteTransferError::commandFailed(std::string operation, std::string message) {
    return RemoteTransferError(Kind::commandFailed, std::move(operation), displayText(message));
}

}  // namespace tarvo
