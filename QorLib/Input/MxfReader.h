// Reader of the camera maker's MXF clips over zorvmxf: static metadata, and per frame the picture,
// sound, dynamic metadata, PTP time and timecode; recovery of unfinished clips.
#pragma once

#include "FileRange.h"
#include "Input/MxfLengthDisagreement.h"
#include "Input/MxfUnreadTracks.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/RecordingSets.h"
#include "Span.h"
#include "Utils/AudioEssenceType.h"
#include "Utils/ImageEssenceType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Input {

// Opening either succeeds or throws. Frame numbers are not checked here: the library refuses those
// beyond the clip. Every size and offset taken from the file is checked against the bytes read before
// anything is copied. One thread at a time; the reader's own file reads are serialised.
class MxfReader {
public:
    explicit MxfReader(std::string_view path);
    ~MxfReader();
    MxfReader(const MxfReader&) = delete;
    MxfReader& operator=(const MxfReader&) = delete;

    bool needsRecovery() const;
    void performRecovery();
    // The frames, as the file numbers them, whose content packages are not whole where the clip's index
    // places them, or whose frame metadata does not read: what a bad block on the card took. Every package's
    // head is read once, the first time. A clip that needs recovery is asked once it is recovered
    // (INVALID_STATE).
    std::vector<std::uint64_t> damagedFrames() const;
    // From here on the reader hands out the clip's whole frames only, numbered from 0 in the file's order,
    // and the frame count is theirs; gives the frames left out. A clip without a whole frame fails
    // (MXF_ERROR).
    std::vector<std::uint64_t> keepWholeFrames();
    // Where the header metadata of a finished clip gives it another length than the frames the file is read
    // with (the file's own, before keepWholeFrames): both. Nothing for a clip that agrees, and for a
    // recovered one. Asked once; the clip's tracks are read then.
    std::optional<MxfLengthDisagreement> lengthDisagreement() const;
    std::vector<std::string> getUnknownMxfLabels() const;

    std::uint64_t readImageDataSize(std::uint64_t frame) const;
    void readImageData(std::uint64_t frame, span<std::uint8_t> data) const;
    // data.size() bytes of the frame's picture from offset within it.
    void readImageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) const;
    // The frame's picture as a run of the clip file, refused when it reaches past the file's end.
    FileRange imageDataRange(std::uint64_t frame) const;

    // The clip's sound as mono tracks, one per channel, as the clip model counts sound: a stream whose
    // elements interleave several channels (other writers' stereo) gives one track per channel, its samples
    // taken apart.
    std::uint32_t audioTrackCount() const;
    std::vector<std::int64_t> readAudioDataSizes(std::uint64_t frame) const;
    std::uint64_t readAudioDataSize(std::uint64_t frame, std::uint32_t track) const;
    void readAudioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) const;
    void readAudioData(std::uint64_t frame, std::uint32_t track, span<std::uint8_t> data) const;

    StaticMetadata& staticMetadata();
    std::uint64_t frameCount() const;
    Recording::Timecode readTimecode(std::uint64_t frame) const;
    void readDynamicRdd55Metadata(std::uint64_t frame, DynamicMetadata& out) const;
    // Picture, every track's sound (none when `audio` is empty) and dynamic metadata from one read of the
    // frame's content package.
    void readFrame(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out);

    ImageEssenceType imageEssenceType() const;
    AudioEssenceType audioEssenceType() const;
    std::string_view path() const;
    MxfUnreadTracks unreadTracks() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
