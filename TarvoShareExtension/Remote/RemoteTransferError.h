#pragma once
// The upload engine's failure, and that of the other command-stream operations, each named
// after the operation it ended.
#include <string>

#include "platform/foundation/ErrorInfo.h"

namespace tarvo {

class RemoteTransferError : public platform::LocalizedError {
public:
    enum class Kind { uploadFailed, invalidDestination, commandFailed };

    // "Upload failed: <message>", the message cut to kDisplayTextLimit characters and "…".
    // serverOutput: what the server printed as it failed, when the message quotes less of it.
    static RemoteTransferError uploadFailed(std::string message, std::string serverOutput = {});
    // "Invalid destination path.".
    static RemoteTransferError invalidDestination();
    // "<operation> failed: <message>" for a command run for something other than an upload
    // ("Command", "Folder creation", "Run"), the message cut as above.
    static RemoteTransferError commandFailed(std::string operation, std::string message, std::string serverOutput = {});

    Kind kind() const noexcept { return kind_; }
    // uploadFailed and commandFailed.
    const std::string& message() const noexcept { return message_; }
    // "Upload" for uploadFailed, the operation of commandFailed, "" otherwise.
    const std::string& operation() const noexcept { return operation_; }
    // What the server printed as it failed, beyond what the message quotes; "" when nothing.
    const std::string& serverOutput() const noexcept { return serverOutput_; }

private:
    RemoteTransferError(Kind kind, std::string operation, std::string message, std::string serverOutput = {});
    Kind kind_;
    std::string operation_;
    std::string message_;
    std::string serverOutput_;
};

}  // namespace tarvo
