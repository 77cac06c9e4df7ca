// One clip source assembled from picture, sound and metadata parts.
#include "Input/MultiReader.h"

namespace QorLib::Input {

// Presents picture, sound and metadata sources as one clip source. Each part pointer begins as an
// alias of the main source and shares its ownership, which needs m_clipSource to be initialised
// first, as the class declares it. Calls for one kind of data go straight to the part that holds
// it, and the setters swap a part. Only frameData has two paths: one combined read from the main
// source while no part was replaced, otherwise one read per part.
MultiReader::MultiReader(std::shared_ptr<IClipSource> clipSource)
    : m_clipSource(std::move(clipSource)), m_imageSource(m_clipSource, m_clipSource.get()),
      m_metadataSource(m_clipSource, m_clipSource.get()), m_audioSource(m_clipSource, m_clipSource.get()) {}

void MultiReader::setImageSource(std::shared_ptr<IImageSource> source) {
    m_imageSource = std::move(source);
    // Nothing sets this back to false, so even handing in the main source again as a part leaves
    // frameData on the path that asks each part.
    m_composed = true;
}

void MultiReader::setMetadataSource(std::shared_ptr<IMetadataSource> source) {
    m_metadataSource = std::move(source);
    m_composed = true;
}

void MultiReader::setAudioSource(std::shared_ptr<IAudioSource> source) {
    m_audioSource = std::move(source);
    m_composed = true;
}

void MultiReader::staticMetadata(StaticMetadata& out) {
    m_metadataSource->staticMetadata(out);
}
std::vector<DynamicMetadata> MultiReader::dynamicMetadata() {
    return m_metadataSource->dynamicMetadata();
}
void MultiReader::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    m_metadataSource->dynamicMetadata(frame, out);
}
std::uint64_t MultiReader::dynamicMetadataCount() {
    return m_metadataSource->dynamicMetadataCount();
}
bool MultiReader::hasStaticMetadata() {
    return m_metadataSource->hasStaticMetadata();
}

std::uint16_t MultiReader::audioTrackCount() {
    return m_audioSource->audioTrackCount();
}
void MultiReader::audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) {
    m_audioSource->audioData(frame, tracks);
}
void MultiReader::audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) {
    m_audioSource->audioData(frame, track, data);
}
std::uint64_t MultiReader::audioDataSize(std::uint64_t frame, std::uint16_t track) {
    return m_audioSource->audioDataSize(frame, track);
}
AudioEssenceType MultiReader::audioEssenceType() {
    return m_audioSource->audioEssenceType();
}

void MultiReader::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    m_imageSource->imageData(frame, data);
}
bool MultiReader::imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) {
    return m_imageSource->imageDataPart(frame, offset, data);
}
bool MultiReader::imageDataRange(std::uint64_t frame, FileRange& out) {
    return m_imageSource->imageDataRange(frame, out);
}
std::uint64_t MultiReader::imageDataSize(std::uint64_t frame) {
    return m_imageSource->imageDataSize(frame);
}
// The picture part alone gives the clip's length; the sound and metadata parts are not asked
// whether they hold as many frames.
std::uint64_t MultiReader::frameCount() {
    return m_imageSource->frameCount();
}
ImageEssenceType MultiReader::imageEssenceType() {
    return m_imageSource->imageEssenceType();
}

void MultiReader::frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                            DynamicMetadata& out) {
    // With every part still the main source, that source gets the whole request at once and can
    // decide itself how to read the frame.
    if (!m_composed) {
        m_clipSource->frameData(frame, image, audio, out);
        return;
    }
    m_imageSource->imageData(frame, image);
    m_audioSource->audioData(frame, audio);
    m_metadataSource->dynamicMetadata(frame, out);
}

std::string_view MultiReader::path() const {
    return m_clipSource->path();
}

} // namespace QorLib::Input
