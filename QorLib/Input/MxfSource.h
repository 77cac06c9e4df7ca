// Clip source over a camera MXF clip.
#pragma once

#include "Input/IClipSource.h"
#include "Input/MxfLengthDisagreement.h"
#include "Input/MxfUnreadTracks.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Input {

// Every frame number is checked before the clip is touched (INVALID_ARGUMENT). The whole clip's dynamic
// metadata is kept once it has been asked for as a list.
class MxfSource : public IClipSource {
public:
    explicit MxfSource(std::string_view path);
    ~MxfSource() override;

    void staticMetadata(StaticMetadata& out) override;
    std::vector<DynamicMetadata> dynamicMetadata() override;
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override;
    std::uint64_t dynamicMetadataCount() override;
    bool hasStaticMetadata() override;

    std::uint16_t audioTrackCount() override;
    void audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) override;
    void audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) override;
    std::uint64_t audioDataSize(std::uint64_t frame, std::uint16_t track) override;
    AudioEssenceType audioEssenceType() override;

    void imageData(std::uint64_t frame, span<std::uint8_t> data) override;
    bool imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) override;
    // The picture element's bytes in the clip file, checked to lie within the file.
    bool imageDataRange(std::uint64_t frame, FileRange& out) override;
    std::uint64_t imageDataSize(std::uint64_t frame) override;
    std::uint64_t frameCount() override;
    ImageEssenceType imageEssenceType() override;

    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override;
    std::string_view path() const override;

    // For copy and recovery work: universal labels of the clip the library does not know, the tracks it
    // does not read, and the recovery of a clip whose recording was not finished (0 frames until it ran).
    std::vector<std::string> unknownMxfLabels() const;
    MxfUnreadTracks unreadTracks() const;
    bool needsRecovery() const;
    void performRecovery();
    // The frames, as the file numbers them, whose content packages a bad block on the card took (MxfReader);
    // a clip that needs recovery is asked once it is recovered. keepWholeFrames() makes the source hand out
    // the whole frames only, numbered from 0, and gives those left out; a clip without one fails.
    std::vector<std::uint64_t> damagedFrames() const;
    std::vector<std::uint64_t> keepWholeFrames();
    // Where the clip's header metadata gives it another length than the frames its index places (MxfReader).
    std::optional<MxfLengthDisagreement> lengthDisagreement() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
