// What the media framework tells about a movie or sound file, read in process with FFmpeg's
// libraries: duration, the first video track, audio descriptions and timecode tracks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

// The file cannot be opened or read as media; the message is FFmpeg's own error text.
class MediaAssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MediaAsset {
    struct VideoTrack {
        // Natural size with the display matrix applied, so a quarter-turn track reports displayed sizes.
        std::int64_t width = 0;
        std::int64_t height = 0;
        // Single precision like the framework's nominal rate; 0 when unknown.
        float nominalFrameRate = 0;
        // The big-endian four-character code ('avc1', 'apch'); 0 when FFmpeg names none.
        std::uint32_t mediaSubtype = 0;
    };
    struct AudioDescription {
        std::uint32_t mediaSubtype = 0;
        // Present when the stream's basic description is known (every decodable stream here).
        bool hasBasicDescription = false;
        std::uint32_t formatID = 0; // 'lpcm' for every PCM codec, 'aac ', 'ac-3', 'ec-3', 'alac'
        double sampleRate = 0;
        std::int64_t channels = 0;
        std::int64_t bitsPerChannel = 0; // PCM only
        // "Mono", "Stereo", "5.1", "7.1", "Discrete" (channels without a given order); absent otherwise.
        std::optional<std::string> layout;
    };

    std::optional<double> durationSeconds;
    std::vector<VideoTrack> videoTracks;
    std::vector<AudioDescription> audioDescriptions;
    int timecodeTrackCount = 0;

    // Throws MediaAssetError. mov/mp4/m4v are read from their header alone.
    static MediaAsset open(const std::filesystem::path& file);
    // The code's four bytes as text (invalid UTF-8 repaired); its decimal value when that is blank.
    static std::string fourCharCode(std::uint32_t code);
};

} // namespace kb
