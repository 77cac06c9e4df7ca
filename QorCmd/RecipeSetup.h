// A recipe turned into decoder parameters and a look on a renderer, shared by the process mode and
// the listing of target colour spaces.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "QorCmd/Job.h"

#include <string_view>

namespace QorLib::Sdk {
class ImageSdkRenderer;
}

namespace QorCmd {

// The pipeline starts from a clip's camera encoding (Kurv3 or Kurv4) or from the look it carries. A clip
// with neither, as other writers make them, is refused (INVALID_FORMAT) with its name and recorded colour.
void refuseUnprocessable(const QorLib::StaticMetadata& metadata, std::string_view clip);

// Throws a library error for every combination the recipe cannot have with this clip (`clip` names it).
void setupParamsAndLook(QorLib::Sdk::ImageSdkRenderer& renderer, const Recipe& recipe,
                        const QorLib::StaticMetadata& metadata, bool floatOutput, std::string_view clip);

} // namespace QorCmd
