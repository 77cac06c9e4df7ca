// Writes any loadable image as a preview file of at most 640 x 360 pixels: JPEG on white or
// PNG on transparency. Works without a GUI application (QImage only).
#pragma once

#include <QImage>

#include <filesystem>

namespace kb {

enum class PreviewImageFileType { jpeg, png };

// How a preview file reaches the disk. Either way it is written under a temporary name and renamed
// over the destination, so the destination never holds a torn file. waitForDisk also syncs the file
// before the rename; renameOnly leaves that to a caller writing many files, which syncs once when
// all are written.
enum class PreviewFileSync { waitForDisk, renameOnly };

namespace PreviewImageNormalizer {

// Throws ImageFileError (GenericRawKit/ImageFileError.h) when nothing can be encoded, and
// std::runtime_error naming the file when the destination cannot be written. The file is
// replaced atomically, so a failed write leaves an earlier file as it was.
void writeImage(const QImage& image, const std::filesystem::path& destination, PreviewImageFileType type,
                double quality, PreviewFileSync sync = PreviewFileSync::waitForDisk);
void writeJPEG(const std::filesystem::path& source, const std::filesystem::path& destination, double quality);
// PNG when the extension is "png" in any case, JPEG otherwise; the name stays.
void rewriteImage(const std::filesystem::path& file, double quality);

// The output size for a source size: fitted into 640 x 360, never enlarged, at least 1 x 1;
// 640 x 360 for an empty source.
QSize outputSize(int width, int height);

} // namespace PreviewImageNormalizer
} // namespace kb
