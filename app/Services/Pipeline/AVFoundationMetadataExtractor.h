// Base clip extraction: one media file of a scan becomes a clip record (or one scan issue), read
// through the media framework where it can, then handed to the scan's enrichment.
#pragma once

#include "Models/CameraReport.h"
#include "Models/ClipModels.h"
#include "Services/Pipeline/FileScanner.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>

namespace kb {

using MetadataExtractionResult = std::variant<ClipMetadata, ScanErrorItem>;

class MetadataExtracting {
public:
    virtual ~MetadataExtracting() = default;
    // Never throws: a clip, or exactly one issue for the file.
    virtual MetadataExtractionResult metadata(const std::filesystem::path& file,
                                              const std::filesystem::path& sourceFolder,
                                              std::stop_token stop = {}) const = 0;
};

class AVFoundationMetadataExtractor : public MetadataExtracting {
public:
    // The scan's enrichment (the pipeline's enrich): takes the base clip and gives the finished one.
    using Enrich = std::function<ClipMetadata(ClipMetadata clip, const std::filesystem::path& file)>;
    // The Blackmagic RAW route; by default the application's adapter.
    using BrawMetadata = std::function<ClipMetadata(
        const std::filesystem::path& file, const std::filesystem::path& sourceFolder, ClipMetadata base)>;

    explicit AVFoundationMetadataExtractor(Enrich enrich, BrawMetadata braw = {});

    MetadataExtractionResult metadata(const std::filesystem::path& file,
                                      const std::filesystem::path& sourceFolder,
                                      std::stop_token stop = {}) const override;

private:
    FileScanner scanner_;
    Enrich enrich_;
    BrawMetadata braw_;
};

} // namespace kb
