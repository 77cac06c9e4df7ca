// Stills grabbed in process with FFmpeg's libraries (the media framework's frame grab), and the
// JPEG encoder for pictures held in memory.
#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kb::MediaFrameworkStills {

// Up to six stills named base + "-" + n + ".jpg" (JPEG 0.82, upright, at most 640 x 360), taken on a
// worker thread that the call waits for. Throws the folder's, the frame grab's or the writer's
// error; stills written before a failure stay.
std::vector<std::filesystem::path> generate(const std::filesystem::path& clip,
                                            const std::filesystem::path& into, std::int64_t count,
                                            double outerOffsetSeconds);

// JPEG bytes of `image` scaled down (never up) to fit maxWidth x maxHeight; nothing for an empty
// image or when encoding gives nothing.
std::optional<std::vector<std::uint8_t>> jpegData(const QImage& image, int maxWidth, int maxHeight,
                                                  double quality);

} // namespace kb::MediaFrameworkStills
