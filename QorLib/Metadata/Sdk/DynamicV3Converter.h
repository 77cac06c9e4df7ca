// One raw frame file's header (format version 3) to that frame's dynamic metadata.
#pragma once

#include "Metadata/CameraMetadata.h"

#include <ZorvImageSdk/Metadata/Structural/RawHeader.h>

#include <cstdint>

namespace QorLib::DynamicV3Converter {

// Replaces metadata with the frame's lens, position, orientation, white balance, exposure, ND filter,
// checksum and capture-time values; frameNo is frameIndex. Never fails.
// An unset field (all bytes 0xFF) is never taken as a value: optional members stay absent, and the
// members the model always holds get their neutral value (0, 0.0, "0/1").
void toDynamicMetadata(std::uint64_t frameIndex, const ZorvRawMeta::ZorvFileHeaderV3& header,
                       DynamicMetadata& metadata);

} // namespace QorLib::DynamicV3Converter
