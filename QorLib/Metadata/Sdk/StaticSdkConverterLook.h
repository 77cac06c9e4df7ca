// The look a clip's static metadata embeds, as a look record for the image SDK.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/LookDescriptor.h"

namespace QorLib::Sdk::StaticSdkConverter {

// Fills look (pass a new record) from the metadata's CDL, 3D LUTs, LUT designs and look note:
// at most one Cdl, then the usable Lut3d operators in the order of color.lut3D, then at most one
// colour-space transform. A LUT is usable only when its data holds exactly 6 x m^3 bytes for its
// m mesh points (m at least 2) and its scaling factor is 65535.
// Throws ErrorValue INVALID_FORMAT "Cannot extract look: No valid look present in metadata." when
// no operator results; look then holds only the texts and colour spaces. A CDL value that is not a finite
// number within the range a look's CDL may hold (ZorvImageSdk::Look::checkCdl) throws INVALID_VALUE
// "Cannot extract look: " and the image SDK's reason, such as "CDL power (1, 1, 1e+300) is outside 0 to
// 16, the range a look's CDL may hold."; the values are named blue first, in the look's order.
void toLookDescriptor(const StaticMetadata& metadata, LookDescriptor& look);

} // namespace QorLib::Sdk::StaticSdkConverter
