// Everything one interpreter reads about one clip.
#pragma once

#include "Models/ClipModels.h"
#include "Services/Tools/NormalizedMetadata.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb {

// Gathers by value what interpreters read about one clip, so a context does not depend on the
// lifetime of the record it was built from.
struct MetadataContext {
    std::string filePath;
    std::optional<std::string> detectedMake;
    std::optional<std::string> detectedModel;
    std::optional<std::string> codec;
    // Built from a clip, this is present but empty when the path has no extension; it is absent
    // only if nothing set it.
    std::optional<std::string> containerType;
    std::map<std::string, std::string> avFoundation;
    std::optional<std::string> ffprobeJSON;
    std::optional<std::string> exifToolJSON;
    std::vector<std::filesystem::path> sidecarFiles;
    ClipMetadata existingClip;
    NormalizedMetadata normalizedMetadata;

    MetadataContext() = default;
    MetadataContext(const ClipMetadata& clip, NormalizedMetadata normalizedMetadata,
                    std::vector<std::filesystem::path> sidecarFiles);

    // Lower-cased extension of a path's last component; empty without one.
    static std::string extensionOf(const std::string& path);
};

} // namespace kb
