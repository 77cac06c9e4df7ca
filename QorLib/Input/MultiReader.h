// One clip source assembled from parts: picture, sound and metadata may each come from another
// source, falling back to a main clip source.
#pragma once

#include "Input/IClipSource.h"

#include <memory>

namespace QorLib::Input {

class MultiReader : public IClipSource {
public:
    // Every part starts as the main source.
    explicit MultiReader(std::shared_ptr<IClipSource> clipSource);

    // Replacing any part marks the reader as composed.
    void setImageSource(std::shared_ptr<IImageSource> source);
    void setMetadataSource(std::shared_ptr<IMetadataSource> source);
    void setAudioSource(std::shared_ptr<IAudioSource> source);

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
    bool imageDataRange(std::uint64_t frame, FileRange& out) override;
    std::uint64_t imageDataSize(std::uint64_t frame) override;
    std::uint64_t frameCount() override;
    ImageEssenceType imageEssenceType() override;
    // Composed: picture, then sound, then metadata, each from its own part.
    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override;
    // Always the main source's path.
    std::string_view path() const override;

private:
    bool m_composed = false;
    std::shared_ptr<IClipSource> m_clipSource;
    std::shared_ptr<IImageSource> m_imageSource;
    std::shared_ptr<IMetadataSource> m_metadataSource;
    std::shared_ptr<IAudioSource> m_audioSource;
};

} // namespace QorLib::Input
