// Drawn cards that stand in for stills of clips no decoder can read: the metadata poster, and
// the numbered posters of MXF clips (camera maker's and Sony) that ffmpeg could not decode.
#pragma once

#include "GenericRawKit/RawPreviewPoster.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kb::MetadataPosters {

inline constexpr const char* kVendorLine = "Frame preview requires a vendor decoder";

// The table by lower-case extension: format title, provider line and accent colour.
std::string format(const std::string& extension);
std::string provider(const std::string& extension);
RgbaColor accentColor(const std::string& extension);

// The 640 x 360 card as JPEG bytes. Needs a QGuiApplication; throws ImageFileError otherwise.
std::vector<std::uint8_t> drawMetadataPoster(const std::filesystem::path& clip);

// base + "-metadata.jpg". Throws the folder's, the drawing's or the write's error.
std::filesystem::path generateMetadataPoster(const std::filesystem::path& clip,
                                             const std::filesystem::path& into);

// `count` (clamped to 1 ... 6) identical posters base + `infix` + n + ".jpg" drawn by the kits'
// poster writer with `title`, `reason` and the clip's file name. Stops at the first failure, which
// is thrown; posters written before it stay.
std::vector<std::filesystem::path> generateNumberedPosters(const std::filesystem::path& clip,
                                                           const std::filesystem::path& into,
                                                           std::int64_t count, const std::string& infix,
                                                           const std::string& title,
                                                           const std::string& reason, RgbaColor accent);

// The camera maker's MXF posters: "-zorv-metadata-", title "ZORV MXF", system blue.
std::vector<std::filesystem::path> generateZORVPosters(const std::filesystem::path& clip,
                                                       const std::filesystem::path& into, std::int64_t count,
                                                       const std::string& reason);

} // namespace kb::MetadataPosters
