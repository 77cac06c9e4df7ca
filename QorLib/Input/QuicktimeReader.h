// Reader of camera QuickTime movies: static metadata, per-frame pictures, records, timecode and sound.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Span.h"
#include "Utils/AudioEssenceType.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace QorLib::Input {

enum class QtHdlrSubtype : std::uint8_t;

// "video", "audio", "timecode" or "unknown".
const char* trackTypeStr(QtHdlrSubtype kind);
// Sound tracks of one clip must agree in bit depth, codec and sample rate; channels may differ.
bool isValidAudioMetadata(const Recording::Audio& a, const Recording::Audio& b);

// Construction reads the whole movie structure and converts the clip metadata; every failure
// there is thrown. One reader is used by one thread at a time: reads move the file position.
class QuicktimeReader {
public:
    explicit QuicktimeReader(std::string_view path);
    ~QuicktimeReader();
    QuicktimeReader(const QuicktimeReader&) = delete;
    QuicktimeReader& operator=(const QuicktimeReader&) = delete;

    const StaticMetadata& staticMetadata() const;
    std::uint64_t frameCount() const;
    std::string_view path() const;

    // The picture atom of the frame, header included (a complete ProRes frame).
    std::uint32_t readImageDataSize(std::uint64_t frame) const;
    void readImageData(std::uint64_t frame, span<std::uint8_t> data) const;
    Recording::Timecode readTimecode(std::uint64_t frame) const;
    void readDynamicRdd55Metadata(std::uint64_t frame, DynamicMetadata& out) const;
    // Sound of every virtual track, then the picture, then the dynamic metadata.
    void readFrame(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out);

    // Sound as virtual mono tracks: one per channel of every sound track, in track order.
    std::uint32_t audioTrackCount() const;
    AudioEssenceType audioEssenceType() const;
    std::uint64_t readAudioDataSize(std::uint64_t frame, std::uint32_t virtualTrack) const;
    std::vector<std::uint64_t> readAudioDataSizes(std::uint64_t frame) const;
    void readAudioData(std::uint64_t frame, span<span<std::uint8_t>> channels) const;
    void readAudioData(std::uint64_t frame, std::uint32_t virtualTrack, span<std::uint8_t> data) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
