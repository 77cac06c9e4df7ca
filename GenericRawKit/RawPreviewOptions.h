// The still request a format kit receives, and its output colour space.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

enum class RawPreviewOutputColorSpace { sRGB, rec709 };

// "sRGB" or "Rec709"; case-sensitive.
std::string_view toText(RawPreviewOutputColorSpace v);
std::optional<RawPreviewOutputColorSpace> rawPreviewOutputColorSpaceFromText(std::string_view text);

struct RawPreviewOptions {
    std::optional<double> targetTime;
    std::optional<std::int64_t> targetFrame;
    std::int64_t maxWidth = 0;
    std::int64_t maxHeight = 0;
    bool colorManaged = false;
    bool applyCameraMetadata = false;
    bool applySidecarOverrides = false;
    RawPreviewOutputColorSpace outputColorSpace = RawPreviewOutputColorSpace::sRGB;
    double quality = 0;
    bool allowProxy = false;

    bool operator==(const RawPreviewOptions&) const = default;

    nlohmann::json toJson() const;
    // Throws RawRecordDecodeError.
    static RawPreviewOptions fromJson(const nlohmann::json& j);
};

} // namespace kb
