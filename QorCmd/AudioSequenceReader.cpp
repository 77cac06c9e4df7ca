// Audio channels of a dump directory, counted once at construction.
#include "QorCmd/AudioSequenceReader.h"

#include "QorCmd/DumpLayout.h"
#include "Result.h"

#include <filesystem>

namespace QorLib::Input {

namespace fs = std::filesystem;

namespace {
// Two-digit channel folders; audio_track100 and above are never looked at.
constexpr std::size_t kMaxChannels = 100;
} // namespace

// Channels are probed from index 0 and the first missing folder ends the run: with audio_track00,
// 01 and 03 present, two channels are read and 03 is ignored. The first count that is not zero
// becomes the reference for the later channels, so counts of 0, 48, 48 are accepted with 48
// frames, while 48 followed by 47 throws.
AudioSequenceReader::AudioSequenceReader(std::string_view directory) : m_directory(directory) {
    for (std::size_t i = 0; i < kMaxChannels; ++i) {
        const fs::path channel = fs::path(m_directory) / DumpLayout::audioTrackName(i);
        if (!fs::exists(channel))
            break;
        // This reference is used only within the same pass, because the next emplace_back may
        // reallocate the vector and leave it dangling.
        const FileSequenceReader& track =
            m_tracks.emplace_back((channel / DumpLayout::kFramePattern).string());
        const std::uint64_t count = track.fileCount();
        if (m_frameCount == 0)
            m_frameCount = count;
        else if (count != m_frameCount)
            QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Invalid audio sequence. Track "
                                                        << i << " has " << count
                                                        << " frames while a track before had " << m_frameCount
                                                        << ".");
    }
}

// The narrowing cast cannot lose anything, as the constructor stops at 100 channels.
std::uint16_t AudioSequenceReader::audioTrackCount() {
    return static_cast<std::uint16_t>(m_tracks.size());
}

void AudioSequenceReader::checkTrack(std::uint16_t track) const {
    if (track >= m_tracks.size())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Invalid trackNumber. There are only " << m_tracks.size() << " audio tracks.");
}

// Valid frames run from 0 to m_frameCount - 1. Without channels the count stays 0, so every frame
// is refused.
void AudioSequenceReader::checkFrame(std::uint64_t frame) const {
    if (frame >= m_frameCount)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Invalid frameNumber. There are only " << m_frameCount << " frames.");
}

// Both checks run before the first read, so a wrong buffer count or frame leaves the buffers
// untouched. If a read throws midway, the channels before it are already filled.
void AudioSequenceReader::audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) {
    if (tracks.size() != m_tracks.size())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Invalid number of audio tracks. Expected "
                                                      << m_tracks.size() << " but got " << tracks.size()
                                                      << ".");
    checkFrame(frame);
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        m_tracks[i].read(frame, tracks[i]);
}

void AudioSequenceReader::audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) {
    checkTrack(track);
    checkFrame(frame);
    m_tracks[track].read(frame, data);
}

// The size is asked for the given frame rather than taken from the first one, so callers should
// not assume one size for the whole channel.
std::uint64_t AudioSequenceReader::audioDataSize(std::uint64_t frame, std::uint16_t track) {
    checkTrack(track);
    checkFrame(frame);
    return m_tracks[track].size(frame);
}

// One channel folder is enough for Pcm, even if it holds no frames; file contents are not
// examined.
AudioEssenceType AudioSequenceReader::audioEssenceType() {
    return m_tracks.empty() ? AudioEssenceType::None : AudioEssenceType::Pcm;
}

} // namespace QorLib::Input
