// Building blocks of the kits' stills: JPEG encoding of a decoded picture and the drawn
// poster that stands in when a kit has no picture.
#pragma once

#include "GenericRawKit/RawPreviewImage.h"
#include "GenericRawKit/RawPreviewOptions.h"
#include "GenericRawKit/RawPreviewPoster.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb::KitPreview {

// JPEG bytes with `quality` (0...1) as the compression factor; throws ImageFileError when the
// encoder gives nothing.
std::vector<std::uint8_t> encodeJPEG(const QImage& image, double quality);

// A poster of the options' maximum size as a JPEG still of that size, without frame number or
// time; throws what the poster drawing throws.
RawPreviewImage poster(const std::string& title, const std::string& subtitle, const std::string& detail,
                       RgbaColor accent, const RawPreviewOptions& options, const std::string& sourceLibrary,
                       std::vector<std::string> warnings);

// A frame taken in process at the options' time (or `defaultSeconds`), fitted into the options'
// maximum size and encoded as JPEG; nothing when the clip has no decodable picture.
std::optional<RawPreviewImage> grabbedFrame(const std::filesystem::path& file,
                                            const RawPreviewOptions& options, double defaultSeconds,
                                            const std::string& sourceLibrary);

} // namespace kb::KitPreview
