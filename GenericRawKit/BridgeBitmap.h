// Reads the uncompressed BMP that r3d-bridge writes, checking every size in its header against
// the bytes actually in the file before any pixel is touched.
#pragma once

#include <QImage>

#include <filesystem>
#include <optional>
#include <string_view>

namespace kb::BridgeBitmap {

// 24- or 32-bit BI_RGB bitmaps, bottom-up or top-down. Nothing for a missing, truncated or
// malformed file, or one whose pixel area does not fit in the file.
std::optional<QImage> read(const std::filesystem::path& file);
std::optional<QImage> decode(std::string_view bytes);

} // namespace kb::BridgeBitmap
