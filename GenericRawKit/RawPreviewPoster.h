// A text poster (dark card, accent bar, three lines) that kits return when they have
// no decoded picture. Drawing text needs a QGuiApplication; without one the poster
// fails with ImageFileError::Code::fileWriteUnknown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

struct RgbaColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

namespace RawPreviewPoster {

// Returns JPEG bytes; throws ImageFileError.
std::vector<std::uint8_t> makeJPEG(const std::string& title, const std::string& subtitle,
                                   const std::string& detail, RgbaColor accent, int width, int height,
                                   double quality);

} // namespace RawPreviewPoster
} // namespace kb
