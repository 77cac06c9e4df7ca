// After a scan, Sony clips of one camera group that lack the log profile their siblings agree on
// borrow it, marked as a heuristic with a warning.
#pragma once

#include "Models/ClipModels.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kb {

// The identity of a camera group: clips from one reel, folder, extension and camera model.
struct SonyColorConsistencyKey {
    std::string reelName;      // lower-cased
    std::string parentPath;    // the clip's folder, normalised, lower-cased
    std::string fileExtension; // lower-cased, empty when there is none
    std::string cameraModel;   // normalizedSonyCameraModel()

    static SonyColorConsistencyKey of(const ClipMetadata& clip);
    friend auto operator<=>(const SonyColorConsistencyKey&, const SonyColorConsistencyKey&) = default;
};

// The log profile of one clip, trimmed.
struct SonyColorProfile {
    std::string gamut;
    std::string gamma;

    friend bool operator==(const SonyColorProfile&, const SonyColorProfile&) = default;
};

namespace SonyColorConsistency {

// The warning and detection source the borrowed profile leaves on a clip.
inline constexpr const char* inferredWarning =
    "Sony color profile inferred from matching clips in the same scan group.";
inline constexpr const char* detectionSource = "Sony sibling consistency";

bool isSonyClip(const ClipMetadata& clip);
// "sony-fx30" for either spelling of that camera, else the model texts lower-cased; with none,
// "sony" for a Sony maker and "unknown" otherwise.
std::string normalizedSonyCameraModel(const ClipMetadata& clip);
// A container colour space that says nothing about the camera's colour: YUV, the generic
// picture-essence label, or "unknown".
bool isUnresolvedContainerColor(const std::string& colorSpace);
// The clip's own Sony log profile, if it has a complete one.
std::optional<SonyColorProfile> profile(const ClipMetadata& clip);
// Writes the profile into the clip as a medium-confidence heuristic.
void applySiblingColorProfile(const SonyColorProfile& profile, const std::string& colorConversion,
                              ClipMetadata& clip);

// The clips the group pass changes, by index in `clips`, ascending, each with its new record.
std::vector<std::pair<std::size_t, ClipMetadata>> consistentClips(const std::vector<ClipMetadata>& clips,
                                                                  const std::string& colorConversion);

} // namespace SonyColorConsistency

} // namespace kb
