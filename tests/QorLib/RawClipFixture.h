// Test helper: a small uncompressed 12-bit raw clip in memory whose metadata configures the real
// transform chain, and a sink that records what it receives.
#pragma once

#include "IAsyncErrorHandler.h"
#include "MemoryClipSource.h"
#include "Output/IClipSink.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace QorLib::Testing {

inline StaticMetadata rawClipMetadata(std::int64_t width, std::int64_t height, std::int64_t frames,
                                      std::int64_t start = 0) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.clipInfo.videoCodec = Clip::VideoCodec::ZorvrawUncompressed;
    m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding12bit;
    m.clipInfo.clipDuration = frames;
    m.clipInfo.clipStartFrameNumber = start;
    m.projectRate.timebase = "25/1";
    m.imageSize.storedSize = {height, width};
    m.imageSize.sampledRect = {height, 0, 0, width};
    m.imageSize.displayRect = {"", height, 0, 0, width};
    m.color->sceneColorEncoding = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::Kurv4};
    m.color->cdl = {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1, std::nullopt};
    m.sensorDevice->colorFilterArrayLayout = Sensor::ColorFilterArrayLayout::Rggb;
    m.texture->textureGen1 = Processing::TextureGen1{{Processing::NoiseReductionMode::Off, 0.0}, {0.0, 0.0}};
    m.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
    m.processing->maxSampleValue = 4095;
    return m;
}

// Frames of 12-bit packed photosites with a pattern that changes per frame.
inline MemoryClipSource rawClip(std::int64_t width, std::int64_t height, std::int64_t frames,
                                std::int64_t start = 0) {
    MemoryClipSource clip =
        MemoryClipSource::make(frames, start, 0, static_cast<std::size_t>(width * height * 3 / 2));
    clip.metadata = rawClipMetadata(width, height, frames, start);
    clip.essence = ImageEssenceType::ZorvRaw;
    return clip;
}

// Records every call; can fail or hold a push at a chosen frame index.
class RecordingSink : public Output::IClipSink {
public:
    struct Frame {
        std::uint64_t index;
        std::size_t bytes;
        DynamicMetadata dynamicMetadata;
        StaticMetadata staticMetadata;
    };

    std::vector<PixelFormat> formats{PixelFormat::RgbUShortInterleaved};
    // Where the sink wants its pictures (the simulated GPU's memory is host memory).
    Platform where = Platform::Cpu;
    // Called at the start of every push, on the write thread; may throw.
    std::function<void(std::uint64_t)> onPush;

    void open(const StaticMetadata& metadata) override {
        std::lock_guard lock(m_mutex);
        calls.push_back("open");
        opened.push_back(metadata);
        m_open = true;
    }
    bool isOpen() const override { return m_open; }
    void push(std::uint64_t index, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>>, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override {
        if (onPush)
            onPush(index);
        std::lock_guard lock(m_mutex);
        frames.push_back({index, image->span().size(), dynamicMetadata, staticMetadata});
    }
    std::vector<PixelFormat> supportedPixelFormats() const override { return formats; }
    Platform platform() const override { return where; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override {
        std::lock_guard lock(m_mutex);
        calls.push_back("close");
        m_open = false;
    }

    // Source frame numbers of the frames written, in writing order.
    std::vector<std::int64_t> writtenFrames() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::int64_t> numbers;
        for (const Frame& f : frames)
            numbers.push_back(f.dynamicMetadata.frameNo);
        return numbers;
    }

    std::vector<Frame> frames;
    std::vector<std::string> calls;
    std::vector<StaticMetadata> opened;

private:
    mutable std::mutex m_mutex;
    bool m_open = false;
};

// Collects the errors of the render threads.
class ErrorList : public IAsyncErrorHandler {
public:
    void reportAsyncError(const Result& result) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(result);
    }
    std::vector<Result> errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Result> m_errors;
};

} // namespace QorLib::Testing
