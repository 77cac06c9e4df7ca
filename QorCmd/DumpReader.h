// A clip source over a dump directory: metadata from "metadata.json", pictures from
// "video_track00", sound from "audio_trackNN". Any of the three may be missing.
#pragma once

#include "Input/IClipSource.h"

#include <memory>
#include <string_view>

namespace QorLib::Input {

class DumpReader : public IClipSource {
public:
    // INVALID_ARGUMENT when the folder holds none of the three parts; errors of reading the
    // metadata or of counting the frame files propagate.
    explicit DumpReader(std::string_view directory);
    ~DumpReader() override;

    // A missing part answers INVALID_STATE on reading and zero on counting.
    void staticMetadata(StaticMetadata& out) override;
    std::vector<DynamicMetadata> dynamicMetadata() override;
    // Leaves `out` untouched when the metadata holds no frame records.
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override;
    // The picture frame count, not the number of metadata records.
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

    // Picture when its buffer is not empty, sound when a buffer is given, then the frame's metadata.
    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override;
    std::string_view path() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Input
