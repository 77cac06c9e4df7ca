// A RAW metadata provider over one format kit: the kit's answers, its record turned into a
// provider record under the provider's own metadata source.
#pragma once

#include "GenericRawKit/RawFormatLibrary.h"
#include "Services/Raw/RawMetadataProvider.h"

#include <memory>

namespace kb {

class RawFormatLibraryMetadataProvider : public RawMetadataProvider {
public:
    RawFormatLibraryMetadataProvider(std::shared_ptr<const RawFormatLibrary> library, MetadataSource source);

    std::string id() const override { return id_; }
    std::string displayName() const override { return displayName_; }
    MetadataSource metadataSource() const override { return source_; }
    std::vector<std::string> supportedFileExtensions() const override { return extensions_; }
    std::vector<std::string> supportedUTTypes() const override { return utTypes_; }
    SDKAvailabilityStatus availabilityStatus() const override;
    bool isAvailable() const override;
    // The kit's own claim; the context is not passed on.
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
    // The kit's errors pass out unchanged.
    RawSDKMetadata extractRawMetadata(const std::filesystem::path& file) const override;

    const RawFormatLibrary& library() const { return *library_; }

    static SDKAvailabilityStatus status(RawLibraryAvailability availability);
    // The kit's record as a provider record of `providerID`.
    static RawSDKMetadata record(const kit::RawClipMetadata& metadata, const std::string& providerID);

private:
    std::shared_ptr<const RawFormatLibrary> library_;
    std::string id_;
    std::string displayName_;
    MetadataSource source_;
    std::vector<std::string> extensions_;
    std::vector<std::string> utTypes_;
};

} // namespace kb
