// Builds an interpreter context from a clip record.
#include "Services/Interpreters/MetadataContext.h"

#include "Services/Tools/MetadataText.h"

namespace kb {

// Copies a clip record into the form interpreters read and takes over the normalized metadata and
// sidecar list. The device model name is preferred to the plain model as the detected model.
MetadataContext::MetadataContext(const ClipMetadata& clip, NormalizedMetadata metadata,
                                 std::vector<std::filesystem::path> sidecars)
    : filePath(clip.path), detectedMake(clip.camera.manufacturer),
      detectedModel(clip.camera.deviceModelName ? clip.camera.deviceModelName : clip.camera.model),
      codec(clip.codec), containerType(extensionOf(clip.path)), avFoundation(clip.rawMetadata.avFoundation),
      ffprobeJSON(clip.rawMetadata.ffprobeJSON), exifToolJSON(clip.rawMetadata.exifToolJSON),
      sidecarFiles(std::move(sidecars)), existingClip(clip), normalizedMetadata(std::move(metadata)) {}

std::string MetadataContext::extensionOf(const std::string& path) {
    // Cutting at the last slash first keeps a dot in a folder name from counting: "/a.b/clip" has
    // no extension, while "/a.b/CLIP.MOV" gives "mov". A trailing dot gives an empty text.
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    return metatext::lower(name.substr(dot + 1));
}

} // namespace kb
