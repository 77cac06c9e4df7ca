// Clip source over a raw frame sequence: one .cvr/.cvx file per frame, plain or HDE-coded.
#pragma once

#include "Input/IClipSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Input {

// Opens a frame-number pattern ("/x/A001_%07d.cvr"), a single frame file or a folder (its first frame
// file's sequence). Construction tries the first five frames and starts the clip at the first readable
// one. Every frame request opens that frame's file and closes it again; the image goes straight into
// the caller's buffer. Image sizes and offsets are checked against the file before they are handed
// out, so a damaged header never makes a caller allocate for bytes that are not there.
// The clip carries no sound.
class CvrSource : public IClipSource {
public:
    // suppressSkipWarning: no warning when leading frames are skipped (for trial opens).
    explicit CvrSource(std::string_view path, bool suppressSkipWarning = false);
    ~CvrSource() override;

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
    std::uint64_t imageDataSize(std::uint64_t frame) override;
    std::uint64_t frameCount() override;
    ImageEssenceType imageEssenceType() override;

    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override;
    // The frame-number pattern (absolute when the clip was opened from a folder).
    std::string_view path() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
