// Writes any loadable image as a preview file of at most 640 x 360 pixels: JPEG on white or
// PNG on transparency. Works without a GUI application (QImage only).
#pragma once

#include <QImage>

#include <filesystem>

namespace kb {

enum class PreviewImageFileType { jpeg, png };

namespace PreviewImageNormalizer {

// Throws ImageFileError (GenericRawKit/ImageFileError.h) when nothing can be encoded, and
// std::runtime_error naming the file when the destination cannot be written. The file is
// replaced atomically, so a failed write leaves an earlier file as it was.
void writeImage(const QImage& image, const std::filesystem::path& destination, PreviewImageFileType type,
                double quality);
void writeJPEG(const std::filesystem::path& source, const std::filesystem::path& destination, double quality);
// PNG when the extension is "png" in any case, JPEG otherwise; the name stays.
void rewriteImage(const std::filesystem::path& file, double quality);

// The output size for a source size: fitted into 640 x 360, never enlarged, at least 1 x 1;
// 640 x 360 for an empty source.
QSize outputSize(int width, int height);

} // namespace PreviewImageNormalizer
} // namespace kb
