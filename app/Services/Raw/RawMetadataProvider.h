// The interface of a vendor RAW metadata provider: can it read a file, and what does the vendor's
// metadata say about it. Most providers wrap a format kit; the defaults serve the rest.
#pragma once

#include "Models/MetadataPipelineModels.h"
#include "Models/RawSDKMetadata.h"
#include "Models/SDKAvailabilityStatus.h"
#include "Models/SDKProviderDiagnostics.h"
#include "Services/Interpreters/MetadataContext.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb {

// Providers are asked from several enrichment tasks at once: every answer works on its own data.
class RawMetadataProvider {
public:
    virtual ~RawMetadataProvider() = default;

    // Stable id; the value the user's disabled list holds.
    virtual std::string id() const = 0;
    virtual std::string displayName() const { return id(); }
    virtual MetadataSource metadataSource() const { return MetadataSource::rawSDK; }
    // Lower case, without dot.
    virtual std::vector<std::string> supportedFileExtensions() const = 0;
    virtual std::vector<std::string> supportedUTTypes() const = 0;
    virtual SDKAvailabilityStatus availabilityStatus() const = 0;
    virtual std::optional<std::string> sdkVersion() const { return std::nullopt; }
    virtual bool isAvailable() const { return availabilityStatus() == SDKAvailabilityStatus::installed; }
    // Never fails. By default: the file's lower-cased extension is one of supportedFileExtensions.
    virtual bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const;
    // Blocks while the vendor tool runs; may throw, and the error passes out unchanged.
    virtual RawSDKMetadata extractRawMetadata(const std::filesystem::path& file) const = 0;

    SDKProviderDiagnostics diagnostics(const std::optional<std::string>& lastError = std::nullopt) const;
};

} // namespace kb
