// A recipe turned into decoder parameters and a look on a renderer, shared by the process mode and
// the listing of target colour spaces.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "QorCmd/Job.h"

namespace QorLib::Sdk {
class ImageSdkRenderer;
}

namespace QorCmd {

// Throws a library error for every combination the recipe cannot have with this clip.
void setupParamsAndLook(QorLib::Sdk::ImageSdkRenderer& renderer, const Recipe& recipe,
                        const QorLib::StaticMetadata& metadata, bool floatOutput);

} // namespace QorCmd
