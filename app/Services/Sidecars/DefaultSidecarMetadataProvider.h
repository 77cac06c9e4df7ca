// Finds a clip's sidecars by listing its folder and reads one sidecar into a record.
#pragma once

#include "Services/Sidecars/SidecarMetadata.h"

#include <cstdint>

namespace kb {

class DefaultSidecarMetadataProvider : public SidecarMetadataProvider {
public:
    // Sidecar files bigger than this are not read: a companion WAV can run to gigabytes and no text
    // or XML sidecar comes near it.
    static constexpr std::uintmax_t kMaxReadBytes = 16u * 1024 * 1024;

    // Lower-case extensions that make a file a sidecar.
    static bool isSupportedExtension(const std::string& lowerExtension);

    std::vector<std::filesystem::path> discoverSidecars(const std::filesystem::path& clip) const override;
    SidecarMetadata parseSidecar(const std::filesystem::path& file) const override;
};

} // namespace kb
