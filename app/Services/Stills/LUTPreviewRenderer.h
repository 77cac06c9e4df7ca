// Gives a clip's stills their viewing look: the clip's .cube LUT, else a fixed display transform for
// log and RAW signals; then the desqueeze and the JPEG copy the reports use.
#pragma once

#include "Models/ClipModels.h"
#include "Services/Stills/CubeLUT.h"
#include "Services/Stills/PreviewImageNormalizer.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kb::LUTPreviewRenderer {

// The image through the LUT (trilinear, input clamped to 0..1, stored values, no colour
// management); nothing when the image is empty.
std::optional<QImage> apply(const CubeLUT& cube, const QImage& image);
// The parsed cube of `file`, shared and reused while the file keeps its size and modification time, so
// a clip's stills parse their LUT once. Thread-safe. Throws as the CubeLUT constructor does (failures
// are not remembered).
std::shared_ptr<const CubeLUT> cachedCube(const std::filesystem::path& file);
// Colour controls and gamma for log and RAW signals; nothing for every other signal type.
std::optional<QImage> applyDisplayTransform(const ClipColorInfo& colorInfo, const QImage& image);
// The still with its look: the clip's .cube LUT (any letter case) when it parses and applies, else the
// display transform for log and RAW signals, else the still unchanged.
QImage withLook(const QImage& still, const std::optional<std::string>& lutPath,
                const ClipColorInfo& colorInfo);
// The still with its look; nothing when the still cannot be loaded.
std::optional<QImage> previewImage(const std::string& path, const std::optional<std::string>& lutPath,
                                   const ClipColorInfo& colorInfo);
// Writes the converted, desqueezed still as a JPEG (quality 0.86, fitted into 640 x 360). Throws
// ReportFileError fileReadUnknown when the still cannot be loaded (nothing is written), and the
// writer's error when the JPEG cannot be written. `sync` as for PreviewImageNormalizer::writeImage.
void writeJPEG(const std::string& path, const ClipMetadata& clip, const std::filesystem::path& destination,
               PreviewFileSync sync = PreviewFileSync::waitForDisk);
// Throws as writeJPEG does when the still cannot be loaded; does nothing else.
void checkStill(const std::string& path);

} // namespace kb::LUTPreviewRenderer
