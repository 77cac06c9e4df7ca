// The sound of a dump directory: "audio_trackNN/frame%07d.bin", one file per frame and channel.
#pragma once

#include "Input/IAudioSource.h"
#include "QorCmd/FileSequenceReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Input {

class AudioSequenceReader : public IAudioSource {
public:
    // Channels are the unbroken run of folders from audio_track00, at most 100. Channels with
    // frames must all hold the same number (INVALID_FORMAT otherwise).
    explicit AudioSequenceReader(std::string_view directory);

    std::uint16_t audioTrackCount() override;
    // One buffer per channel (INVALID_ARGUMENT otherwise), filled in channel order.
    void audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) override;
    void audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) override;
    std::uint64_t audioDataSize(std::uint64_t frame, std::uint16_t track) override;
    AudioEssenceType audioEssenceType() override;

private:
    void checkTrack(std::uint16_t track) const;
    void checkFrame(std::uint64_t frame) const;

    std::string m_directory;
    std::uint64_t m_frameCount = 0;
    std::vector<FileSequenceReader> m_tracks;
};

} // namespace QorLib::Input
