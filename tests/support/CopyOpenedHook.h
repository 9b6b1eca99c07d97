#pragma once
// A test stepping into the file copies of this process, for one scope: called with the source's
// path once a copy has opened it and taken its size, before a byte is copied (on the copying
// thread), so that a test can change the file exactly between the two.
#include <functional>
#include <string>

#include "platform/filesystem/FileManager.h"

namespace tarvo_test {

class CopyOpenedHook {
public:
    explicit CopyOpenedHook(std::function<void(const std::string& from)> hook) {
        platform::FileManager::defaultManager().setCopyOpenedHookForTesting(std::move(hook));
    }
    ~CopyOpenedHook() { platform::FileManager::defaultManager().setCopyOpenedHookForTesting(nullptr); }
    CopyOpenedHook(const CopyOpenedHook&) = delete;
    CopyOpenedHook& operator=(const CopyOpenedHook&) = delete;
};

}  // namespace tarvo_test
