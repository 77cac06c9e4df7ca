// The still a format kit answers with: encoded image bytes and how they were made.
#pragma once

#include "GenericRawKit/RawPreviewOptions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

enum class RawPreviewImageFormat { jpeg, png };

std::string_view toText(RawPreviewImageFormat v);
std::optional<RawPreviewImageFormat> rawPreviewImageFormatFromText(std::string_view text);

struct RawPreviewImage {
    std::vector<std::uint8_t> imageData;
    RawPreviewImageFormat imageFormat = RawPreviewImageFormat::jpeg;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::int64_t> frameNumber;
    std::optional<double> frameTime;
    std::string sourceLibrary;
    std::optional<std::string> appliedGamma;
    std::optional<std::string> appliedGamut;
    RawPreviewOutputColorSpace outputColorSpace = RawPreviewOutputColorSpace::sRGB;
    std::vector<std::string> warnings;

    bool operator==(const RawPreviewImage&) const = default;

    // imageData is written as Base64 text.
    nlohmann::json toJson() const;
    // Throws RawRecordDecodeError.
    static RawPreviewImage fromJson(const nlohmann::json& j);
};

} // namespace kb
