// An in-memory clip source for tests: frames, per-frame metadata and audio tracks held in vectors,
// with a log of the calls it received.
#pragma once

#include "Input/IClipSource.h"

#include <cstring>
#include <string>
#include <vector>

namespace QorLib::Testing {

// memcpy of nothing: an empty frame or track has no data pointer to hand to memcpy.
inline void copyBytes(void* to, const void* from, std::size_t count) {
    if (count != 0)
        std::memcpy(to, from, count);
}

// Tests fill the public members directly or through make, and the overrides read them. The counts
// come from separate members: frameCount from images, dynamicMetadataCount from frames,
// audioTrackCount from tracks. Changing one leaves the others as they were.
class MemoryClipSource : public Input::IClipSource {
public:
    StaticMetadata metadata;
    std::vector<DynamicMetadata> frames;
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<std::vector<std::vector<std::uint8_t>>> audio; // [frame][track]
    std::uint16_t tracks = 0;
    ImageEssenceType essence = ImageEssenceType::ZorvRaw;
    std::string sourcePath = "memory.clip";
    // One entry per logged call, in call order, such as "imageData 3". The size and count queries
    // and the single-track audioData leave no entry.
    std::vector<std::string> calls;

    // A camera's clip of n frames starting at `start` (every camera set there), frame bytes and audio derived
    // from the frame number.
    static MemoryClipSource make(std::int64_t n, std::int64_t start = 0, std::uint16_t trackCount = 0,
                                 std::size_t imageSize = 16) {
        MemoryClipSource s;
        addEmptyCameraSets(s.metadata);
        s.metadata.clipInfo.clipDuration = n;
        s.metadata.clipInfo.clipStartFrameNumber = start;
        s.tracks = trackCount;
        for (std::int64_t f = 0; f < n; ++f) {
            DynamicMetadata d;
            addEmptyCaptureSets(d);
            d.frameNo = f; // counted within the clip, as clip files number their frames
            s.frames.push_back(d);
            std::vector<std::uint8_t> image(imageSize);
            // Bytes wrap at 256: with start 10, frame 2 begins at 12 * 31 = 372, stored as 116,
            // then 117. Counting from start + f gives two clips the same bytes where they cover
            // the same camera frame.
            for (std::size_t i = 0; i < imageSize; ++i)
                image[i] = static_cast<std::uint8_t>((start + f) * 31 + static_cast<std::int64_t>(i));
            s.images.push_back(std::move(image));
            std::vector<std::vector<std::uint8_t>> trackData;
            // Track t gets 4 + t equal bytes, so tracks differ in length: with start 0, frame 5
            // gives track 1 five bytes of value 6.
            for (std::uint16_t t = 0; t < trackCount; ++t)
                trackData.emplace_back(4 + t, static_cast<std::uint8_t>(start + f + t));
            s.audio.push_back(std::move(trackData));
        }
        return s;
    }

    void staticMetadata(StaticMetadata& out) override {
        calls.push_back("staticMetadata");
        out = metadata;
    }
    std::vector<DynamicMetadata> dynamicMetadata() override { return frames; }
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override {
        calls.push_back("dynamicMetadata " + std::to_string(frame));
        // A frame past the end throws std::out_of_range, after the call has been logged.
        out = frames.at(frame);
    }
    std::uint64_t dynamicMetadataCount() override { return frames.size(); }
    bool hasStaticMetadata() override { return true; }

    std::uint16_t audioTrackCount() override { return tracks; }
    void audioData(std::uint64_t frame, span<span<std::uint8_t>> buffers) override {
        calls.push_back("audioData " + std::to_string(frame));
        // The buffer's size sets the length copied, so callers must take it from audioDataSize and
        // pass at least `tracks` buffers.
        for (std::uint16_t t = 0; t < tracks; ++t)
            copyBytes(buffers[t].data(), audio.at(frame)[t].data(), buffers[t].size());
    }
    void audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) override {
        copyBytes(data.data(), audio.at(frame).at(track).data(), data.size());
    }
    std::uint64_t audioDataSize(std::uint64_t frame, std::uint16_t track) override {
        return audio.at(frame).at(track).size();
    }
    AudioEssenceType audioEssenceType() override {
        return tracks ? AudioEssenceType::Pcm : AudioEssenceType::None;
    }

    void imageData(std::uint64_t frame, span<std::uint8_t> data) override {
        calls.push_back("imageData " + std::to_string(frame));
        // Copies as many bytes as the caller's span holds; it must not be larger than
        // imageDataSize reports for the frame.
        copyBytes(data.data(), images.at(frame).data(), data.size());
    }
    std::uint64_t imageDataSize(std::uint64_t frame) override { return images.at(frame).size(); }
    std::uint64_t frameCount() override { return images.size(); }
    ImageEssenceType imageEssenceType() override { return essence; }

    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audioBuffers,
                   DynamicMetadata& out) override {
        // Copies from the vectors itself instead of calling imageData and audioData, so a combined
        // read leaves just this one entry.
        calls.push_back("frameData " + std::to_string(frame));
        copyBytes(image.data(), images.at(frame).data(), image.size());
        for (std::uint16_t t = 0; t < tracks; ++t)
            copyBytes(audioBuffers[t].data(), audio.at(frame)[t].data(), audioBuffers[t].size());
        out = frames.at(frame);
    }
    std::string_view path() const override { return sourcePath; }
};

} // namespace QorLib::Testing
