// A format kit whose every answer is fixed by its creator; for tests and demos.
#pragma once

#include "GenericRawKit/RawFormatLibrary.h"

#include <optional>

namespace kb {

class MockRawLibrary : public RawFormatLibrary {
public:
    std::string id_;
    std::string displayName_;
    std::vector<std::string> supportedExtensions_;
    std::vector<std::string> supportedUTTypes_;
    RawLibraryAvailability status;
    kit::RawClipMetadata metadata;
    RawPreviewImage preview;

    // Without a preview, a 640 x 360 "Mock RAW" poster stands in (empty data when no
    // poster can be drawn); its sourceLibrary is the id given here.
    MockRawLibrary(std::string id, std::string displayName, std::vector<std::string> supportedExtensions,
                   std::vector<std::string> supportedUTTypes, RawLibraryAvailability status,
                   kit::RawClipMetadata metadata, std::optional<RawPreviewImage> preview = std::nullopt);

    std::string id() const override { return id_; }
    std::string displayName() const override { return displayName_; }
    std::vector<std::string> supportedExtensions() const override { return supportedExtensions_; }
    std::vector<std::string> supportedUTTypes() const override { return supportedUTTypes_; }
    RawLibraryAvailability availability() const override { return status; }
    bool canHandle(const std::filesystem::path& file) const override;
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;
};

} // namespace kb
