// The configurable stand-alone kit.
#include "GenericRawKit/MockRawLibrary.h"

#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/RawPreviewPoster.h"

#include <algorithm>

namespace kb {

namespace {
RawPreviewImage defaultPreview(const std::string& id) {
    RawPreviewImage p;
    try {
        p.imageData = RawPreviewPoster::makeJPEG("Mock RAW", "Preview", "Mock", RgbaColor{0.5, 0.5, 0.5, 1.0},
                                                 640, 360, 0.86);
    } catch (const ImageFileError&) {
        p.imageData.clear();
    }
    p.imageFormat = RawPreviewImageFormat::jpeg;
    p.width = 640;
    p.height = 360;
    p.sourceLibrary = id;
    p.outputColorSpace = RawPreviewOutputColorSpace::sRGB;
    return p;
}
} // namespace

MockRawLibrary::MockRawLibrary(std::string id, std::string displayName,
                               std::vector<std::string> supportedExtensions,
                               std::vector<std::string> supportedUTTypes, RawLibraryAvailability status,
                               kit::RawClipMetadata metadata, std::optional<RawPreviewImage> preview)
    : id_(std::move(id)), displayName_(std::move(displayName)),
      supportedExtensions_(std::move(supportedExtensions)), supportedUTTypes_(std::move(supportedUTTypes)),
      status(status), metadata(std::move(metadata)),
      preview(preview ? std::move(*preview) : defaultPreview(id_)) {}

bool MockRawLibrary::canHandle(const std::filesystem::path& file) const {
    std::string ext = file.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    ext = kittext::asciiLower(ext);
    // A name without an extension never matches, even an empty entry.
    if (ext.empty())
        return false;
    return std::find(supportedExtensions_.begin(), supportedExtensions_.end(), ext) !=
           supportedExtensions_.end();
}

kit::RawClipMetadata MockRawLibrary::extractMetadata(const std::filesystem::path&) const {
    auto copy = metadata;
    if (status != RawLibraryAvailability::available)
        copy.warnings.push_back(displayName_ + " unavailable");
    return copy;
}

RawPreviewImage MockRawLibrary::generatePreview(const std::filesystem::path&,
                                                const RawPreviewOptions&) const {
    return preview;
}

} // namespace kb
