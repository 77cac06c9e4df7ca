// Names of a dump directory's entries, shared by its writer and its readers.
#pragma once

#include <cstddef>
#include <string>

namespace QorLib::DumpLayout {

inline constexpr const char* kMetadataFile = "metadata.json";
inline constexpr const char* kVideoTrack = "video_track00";
inline constexpr const char* kFramePattern = "frame%07d.bin";
inline constexpr const char* kFirstFrame = "frame0000000.bin";

// "audio_track" + the channel number with at least two digits.
inline std::string audioTrackName(std::size_t channel) {
    std::string number = std::to_string(channel);
    if (number.size() < 2)
        number.insert(0, 2 - number.size(), '0');
    return "audio_track" + number;
}

} // namespace QorLib::DumpLayout
