// Fills the production credits the user left empty from a finished scan: the folder's name as the
// production and the distinct cameras of the clips.
#pragma once

#include "Models/CameraReport.h"
#include "Models/ClipModels.h"

#include <string>
#include <vector>

namespace kb::ProductionPrefill {

// One name per camera in first-seen order; names differing only in letter case count once.
std::vector<std::string> uniqueCameraNames(const std::vector<ClipMetadata>& clips);

// `production` with a blank production name replaced by the folder's last component and a blank
// camera field by the camera names joined with ", "; everything else as it was.
ProductionInfo prefilled(ProductionInfo production, const std::string& sourceFolder,
                         const std::vector<ClipMetadata>& clips);

} // namespace kb::ProductionPrefill
