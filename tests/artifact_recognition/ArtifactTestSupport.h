#pragma once
// Helpers shared by the artifact recognition tests and the smart-share memory tests built on it.
#include <cstdint>
#include <string>
#include <utility>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactArchiveEntry.h"

namespace tarvo::testing {

inline ArtifactArchiveEntry entry(std::string path, std::uint32_t crc = 0, std::uint64_t size = 0) {
    return ArtifactArchiveEntry{std::move(path), crc, size};
}

}  // namespace tarvo::testing
