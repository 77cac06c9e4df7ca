// A clip source that forwards everything to another source; the base of decorators that change one
// aspect of a source.
#pragma once

#include "Input/IClipSource.h"

#include <memory>

namespace QorLib::Input {

// Hands each call to one wrapped source unchanged, so a derived class overrides just the calls
// whose answers it alters. Metadata, whole-frame and path calls go straight to the held pointer;
// sound and picture calls go through audio() and image(), two views of that same object. Nothing
// is cached here, so what a caller sees is the wrapped source's current state.
class ClipSourceDecorator : public IClipSource {
public:
    // The pointer must not be null, since the forwarding calls dereference it without a check.
    explicit ClipSourceDecorator(std::shared_ptr<IClipSource> source) : m_source(std::move(source)) {}

    void staticMetadata(StaticMetadata& out) override { m_source->staticMetadata(out); }
    std::vector<DynamicMetadata> dynamicMetadata() override { return m_source->dynamicMetadata(); }
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override {
        m_source->dynamicMetadata(frame, out);
    }
    std::uint64_t dynamicMetadataCount() override { return m_source->dynamicMetadataCount(); }
    bool hasStaticMetadata() override { return m_source->hasStaticMetadata(); }

    std::uint16_t audioTrackCount() override { return audio().audioTrackCount(); }
    void audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) override {
        audio().audioData(frame, tracks);
    }
    void audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) override {
        audio().audioData(frame, track, data);
    }
    std::uint64_t audioDataSize(std::uint64_t frame, std::uint16_t track) override {
        return audio().audioDataSize(frame, track);
    }
    AudioEssenceType audioEssenceType() override { return audio().audioEssenceType(); }

    void imageData(std::uint64_t frame, span<std::uint8_t> data) override { image().imageData(frame, data); }
    bool imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) override {
        return image().imageDataPart(frame, offset, data);
    }
    bool imageDataRange(std::uint64_t frame, FileRange& out) override {
        return image().imageDataRange(frame, out);
    }
    std::uint64_t imageDataSize(std::uint64_t frame) override { return image().imageDataSize(frame); }
    std::uint64_t frameCount() override { return image().frameCount(); }
    ImageEssenceType imageEssenceType() override { return image().imageEssenceType(); }

    void frameData(std::uint64_t frame, span<std::uint8_t> imageBuffer, span<span<std::uint8_t>> audioBuffers,
                   DynamicMetadata& out) override {
        // Goes to the wrapped source in one call, not through this object's own imageData,
        // audioData and dynamicMetadata. A decorator that changes one of those must override this
        // too, or the two ways of reading a frame disagree.
        m_source->frameData(frame, imageBuffer, audioBuffers, out);
    }
    std::string_view path() const override { return m_source->path(); }

    // The source this one forwards to, for what only a source of its own kind tells (an MXF clip's tracks
    // that no reading serves).
    IClipSource& decorated() const { return *m_source; }

private:
    IAudioSource& audio() { return *m_source; }
    IImageSource& image() { return *m_source; }

    // Shared ownership keeps the source alive at least as long as the decorator. Derived classes
    // reach it through decorated().
    std::shared_ptr<IClipSource> m_source;
};

} // namespace QorLib::Input
