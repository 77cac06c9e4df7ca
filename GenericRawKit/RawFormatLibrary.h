// The interface every camera format kit implements, its availability states and the
// kit error.
#pragma once

#include "GenericRawKit/RawClipMetadata.h"
#include "GenericRawKit/RawPreviewImage.h"
#include "GenericRawKit/RawPreviewOptions.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class RawLibraryAvailability {
    available,
    notInstalled,
    unsupportedPlatform,
    incompatibleVersion,
    failedToLoad,
    disabledByUser
};

std::string_view toText(RawLibraryAvailability v);
std::optional<RawLibraryAvailability> rawLibraryAvailabilityFromText(std::string_view text);
// JSON form: the text value; reading any other text or a non-text throws RawRecordDecodeError.
void to_json(nlohmann::json& j, RawLibraryAvailability v);
void from_json(const nlohmann::json& j, RawLibraryAvailability& v);

// A kit's own failure; what() is the kit's message, unchanged.
class RawKitError : public std::runtime_error {
public:
    enum class Kind { unavailable, unsupportedFile, toolFailed };

    RawKitError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }
    std::string errorDescription() const { return what(); }

private:
    Kind kind_;
};

// Kits are called from several tasks at once and must not rely on one request at a time.
class RawFormatLibrary {
public:
    virtual ~RawFormatLibrary() = default;

    virtual std::string id() const = 0;
    virtual std::string displayName() const = 0;
    virtual std::vector<std::string> supportedExtensions() const = 0;
    virtual std::vector<std::string> supportedUTTypes() const = 0;
    virtual RawLibraryAvailability availability() const = 0;
    // Never fails: a file the kit cannot read is simply not claimed.
    virtual bool canHandle(const std::filesystem::path& file) const = 0;
    // May throw RawKitError or an error passed on from a tool run.
    virtual kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const = 0;
    virtual RawPreviewImage generatePreview(const std::filesystem::path& file,
                                            const RawPreviewOptions& options) const = 0;
};

} // namespace kb
