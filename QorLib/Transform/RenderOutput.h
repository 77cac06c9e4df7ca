// What a render hands its sink: the output pixel format both sides support, and the static
// metadata that describes the rendered clip.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"
#include "Output/IClipSink.h"
#include "Utils/PixelFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace QorLib::Sdk {

class ImageSdkConfig;

// The first of the sink's formats, in the sink's order of preference, that the output converter
// offers. None in common: INVALID_FORMAT.
PixelFormat bestPixelFormat(const std::vector<PixelFormat>& sinkFormats,
                            const std::vector<PixelFormat>& offered);

// The source's metadata turned into the rendered clip's: the chain's output picture description,
// the start moved to `frame` (the first frame rendered with this configuration), white balance
// baked in except for monochrome output, the look (when it has operators) marked applied with its
// CDL, names and no LUTs, MXF native-descriptor fields that no longer hold dropped, and the display
// aspect written unreduced with the lens squeeze. A malformed squeeze text throws.
StaticMetadata buildOutputMetadata(const StaticMetadata& input,
                                   const UncompressedPictureTrackDescriptor& output,
                                   const std::optional<LookDescriptor>& look, std::int64_t frame);

// The same for a configured chain (its lock held): the chosen format becomes the chain's output
// format, and the metadata takes the chain's output description and look.
void setBestPixelFormat(ImageSdkConfig& config, const Output::IClipSink& sink);
StaticMetadata buildOutputMetadata(const ImageSdkConfig& config, const StaticMetadata& input,
                                   std::int64_t frame);

} // namespace QorLib::Sdk
