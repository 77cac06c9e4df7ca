// Raw development of one frame: unpack, mask, bin, reduce noise, debayer a window, scale, flip.
#include "ZorvRawDecoderInstance.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "FrameIo.h"
#include "ZorvImageSdk/Transform/Pixel/RgbResample.h"

namespace ZorvImageSdk::Transform {

namespace Px = Pixel;
using RawDecoderSetup::NoiseReduction;

// Code tables for the colour values they were made for; remade only when a frame's values change.
struct ZorvRawDecoderInstance::Tables {
    uint32_t exposureIndex, colorTemperature;
    float tint;
    Px::DevelopTables tables;
};

ZorvRawDecoderInstance::ZorvRawDecoderInstance(const Types::UUID& input, const Types::UUID& processing,
                                               const Types::UUID& output, RawDecoderSetup::RawInput in,
                                               RawDecoderSetup::RawSettings settings)
    : InstanceBase(input, processing, output), in_(std::move(in)), s_(std::move(settings)) {}

uint64_t ZorvRawDecoderInstance::requiredOutputBufferSize() const {
    return uint64_t(s_.common.outWidth) * s_.common.outHeight * 12;
}

bool ZorvRawDecoderInstance::hasTemporalDependencies() const {
    return s_.noiseReduction == NoiseReduction::Temporal;
}

Result ZorvRawDecoderInstance::seek(uint64_t frame, int32_t direction,
                                    SharedPtr<IReferencedSamplesIterator>& iterator) {
    seekTarget_ = frame;
    return InstanceBase::seek(frame, direction, iterator);
}

void ZorvRawDecoderInstance::maskPixels() {
    // A masked photosite takes the mean of its nearest photosites of the same colour.
    const uint32_t w = in_.geometry.storedWidth, h = in_.geometry.storedHeight;
    for (const auto& [x, y] : s_.maskedPixels) {
        uint32_t sum = 0, count = 0;
        const int64_t around[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
        for (const auto& d : around) {
            const int64_t nx = int64_t(x) + d[0], ny = int64_t(y) + d[1];
            if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
                sum += mosaic_[std::size_t(ny) * w + std::size_t(nx)];
                ++count;
            }
        }
        if (count > 0)
            mosaic_[std::size_t(y) * w + x] = uint16_t((sum + count / 2) / count);
    }
}

Result ZorvRawDecoderInstance::reduceNoise(uint64_t position, uint32_t w, uint32_t h,
                                           const SharedPtr<Platform::ICommandQueueProvider>& queue) {
    std::vector<uint16_t>& current = s_.binning == 0 ? mosaic_ : (s_.binning == 1 ? binned_ : scratch_);
    const float strength = std::clamp(s_.noiseReductionStrength, 0.0f, 1.0f);
    const std::size_t count = std::size_t(w) * h;
    if (s_.noiseReduction == NoiseReduction::Temporal) {
        // History only holds neighbours in playing order; a jump starts it again.
        const bool follows =
            lastPosition_ && (position == *lastPosition_ + 1 || position + 1 == *lastPosition_);
        if (!follows || (!history_.empty() && history_.back().size() != count))
            history_.clear();
        lastPosition_ = position;
        std::vector<uint16_t> recorded(current.begin(), current.begin() + std::ptrdiff_t(count));
        Result r;
        if (!history_.empty()) {
            const float keep = 1.0f - strength, blend = strength / float(history_.size());
            r = rows_.run(
                queue, h,
                [&](uint32_t first, uint32_t end) {
                    for (std::size_t i = std::size_t(first) * w; i < std::size_t(end) * w; ++i) {
                        float before = 0.0f;
                        for (const auto& frame : history_)
                            before += frame[i];
                        current[i] = uint16_t(keep * current[i] + blend * before + 0.5f);
                    }
                    return true;
                },
                "Noise reduction failed");
        }
        history_.push_back(std::move(recorded));
        if (history_.size() > 2)
            history_.pop_front();
        return r;
    }
    if (s_.noiseReduction == NoiseReduction::Spatial) {
        const std::vector<uint16_t> source(current.begin(), current.begin() + std::ptrdiff_t(count));
        return rows_.run(
            queue, h,
            [&](uint32_t first, uint32_t end) {
                for (uint32_t y = first; y < end; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t l = x >= 2 ? x - 2 : x + 2, r = x + 2 < w ? x + 2 : x - 2;
                        const uint32_t u = y >= 2 ? y - 2 : y + 2, d = y + 2 < h ? y + 2 : y - 2;
                        if (l >= w || r >= w || u >= h || d >= h)
                            continue; // too small a picture to have same-colour neighbours
                        const float mean =
                            0.25f * (float(source[std::size_t(y) * w + l]) + source[std::size_t(y) * w + r] +
                                     source[std::size_t(u) * w + x] + source[std::size_t(d) * w + x]);
                        const std::size_t i = std::size_t(y) * w + x;
                        current[i] = uint16_t((1.0f - strength) * source[i] + strength * mean + 0.5f);
                    }
                return true;
            },
            "Noise reduction failed");
    }
    return Result::ok();
}

Result ZorvRawDecoderInstance::develop(const uint8_t* raw,
                                       const SharedPtr<Platform::ICommandQueueProvider>& queue) {
    const uint32_t w = in_.geometry.storedWidth, h = in_.geometry.storedHeight;
    const std::size_t rowBytes = Px::rawRowBytes(in_.packing, w);
    mosaic_.resize(std::size_t(w) * h);
    Result r = rows_.run(
        queue, h,
        [&](uint32_t first, uint32_t end) {
            for (uint32_t y = first; y < end; ++y)
                Px::unpackRawRow(in_.packing, raw + y * rowBytes, w, mosaic_.data() + std::size_t(y) * w);
            return true;
        },
        "Unpacking failed");
    if (!r)
        return r;
    maskPixels();
    uint32_t cw = w, ch = h;
    const std::vector<uint16_t>* from = &mosaic_;
    for (unsigned step = 0; step < s_.binning; ++step) {
        std::vector<uint16_t>& to = step == 0 ? binned_ : scratch_;
        const uint32_t bw = Px::binnedSize(cw), bh = Px::binnedSize(ch);
        to.resize(std::size_t(bw) * bh);
        r = rows_.run(
            queue, bh,
            [&](uint32_t first, uint32_t end) {
                Px::binBayerRows(from->data(), cw, cw, to.data(), bw, first, end);
                return true;
            },
            "Binning failed");
        if (!r)
            return r;
        from = &to;
        cw = bw;
        ch = bh;
    }
    return r;
}

Result ZorvRawDecoderInstance::push(SharedPtr<IAsyncSample> input,
                                    const SharedPtr<Platform::ICommandQueueProvider>& queue,
                                    const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                                    const SharedPtr<Platform::IMemoryAllocator>&,
                                    SharedPtr<IAsyncSample>& output) {
    try {
        SharedPtr<Platform::IMemoryBlock> block;
        if (const Result r = FrameIo::readyInput(input, block); !r)
            return r;
        const uint32_t w = in_.geometry.storedWidth, h = in_.geometry.storedHeight;
        // A frame smaller than its description would make the unpacking read past the block.
        const std::size_t needed = Px::rawRowBytes(in_.packing, w) * h;
        if (block->size() < needed)
            return Result(Result::InvalidFormat, "Raw frame " + std::to_string(input->position()) +
                                                     " holds " + std::to_string(block->size()) +
                                                     " bytes, less than the " + std::to_string(needed) +
                                                     " of a " + std::to_string(w) + "x" + std::to_string(h) +
                                                     " picture");
        const FrameIo::FrameCapture capture = FrameIo::readFrameCapture(input->metadata());
        const uint32_t exposureIndex = s_.common.exposureIndex.value_or(
            capture.exposureIndex.value_or(in_.exposureIndex.value_or(Px::nativeExposureIndex)));
        const uint32_t colorTemperature = s_.common.colorTemperature.value_or(
            capture.colorTemperature.value_or(Px::nativeColorTemperature));
        const float tint = s_.common.tint.value_or(capture.tint.value_or(0.0f));

        if (const Result r = develop(static_cast<const uint8_t*>(block->data()), queue); !r)
            return r;
        const uint32_t mw = RawDecoderSetup::binnedMosaicSize(w, s_.binning);
        const uint32_t mh = RawDecoderSetup::binnedMosaicSize(h, s_.binning);
        if (const Result r = reduceNoise(input->position(), mw, mh, queue); !r)
            return r;
        // A temporal push ahead of the frame asked for only feeds the history.
        if (hasTemporalDependencies() && seekTarget_ && *seekTarget_ != input->position()) {
            output = {};
            return Result::ok();
        }

        if (!tables_ || tables_->exposureIndex != exposureIndex ||
            tables_->colorTemperature != colorTemperature || tables_->tint != tint) {
            auto gains = Px::whiteBalanceGains(colorTemperature, tint);
            for (float& g : gains)
                g *= Px::exposureGain(exposureIndex);
            tables_.reset(new Tables{exposureIndex, colorTemperature, tint,
                                     Px::DevelopTables(in_.maxValue, gains, s_.curve)});
        }

        const std::vector<uint16_t>& mosaic =
            s_.binning == 0 ? mosaic_ : (s_.binning == 1 ? binned_ : scratch_);
        const DecoderSetup::Rect win = RawDecoderSetup::binnedCrop(s_);
        // Each photosite the window's debayer reads (its rows and one more on either side, which
        // the edge mirroring also stays within) goes through the tables once.
        const uint32_t mapFirst = win.y > 0 ? win.y - 1 : 0;
        const uint32_t mapEnd = std::min(mh, win.y + win.height + 1);
        mapped_.resize(std::size_t(mw) * mh);
        const Px::DevelopTables& tables = tables_->tables;
        Result r = rows_.run(
            queue, mapEnd - mapFirst,
            [&](uint32_t first, uint32_t end) {
                for (uint32_t y = mapFirst + first; y < mapFirst + end; ++y)
                    Px::mapMosaicRow(mosaic.data() + std::size_t(y) * mw, mw, y, in_.layout, tables,
                                     mapped_.data() + std::size_t(y) * mw);
                return true;
            },
            "Colour mapping failed");
        if (!r)
            return r;
        const Px::MappedWindow window{mapped_.data(), mw, mw, mh, in_.layout, win.x, win.y, win.width};
        const uint32_t ow = s_.common.outWidth, oh = s_.common.outHeight;
        FrameIo::OutputPicture out;
        if (const Result r = FrameIo::allocPicture(outputAllocator, std::size_t(ow) * 12, oh, out); !r)
            return r;
        if (ow == win.width && oh == win.height) {
            r = rows_.run(
                queue, oh,
                [&](uint32_t first, uint32_t end) {
                    for (uint32_t y = first; y < end; ++y) {
                        const uint32_t source = s_.common.flip ? oh - 1 - y : y;
                        Px::debayerRow(window, source, s_.quad, s_.common.flop,
                                       reinterpret_cast<float*>(out.first + y * out.pitch));
                    }
                    return true;
                },
                "Debayering failed");
        } else {
            rgb_.resize(std::size_t(win.width) * win.height * 3);
            r = rows_.run(
                queue, win.height,
                [&](uint32_t first, uint32_t end) {
                    for (uint32_t y = first; y < end; ++y)
                        Px::debayerRow(window, y, s_.quad, false,
                                       rgb_.data() + std::size_t(y) * win.width * 3);
                    return true;
                },
                "Debayering failed");
            if (r) {
                const Px::ConstRgbImage src{rgb_.data(), std::size_t(win.width) * 3, win.width, win.height};
                const Px::RgbImage dst{reinterpret_cast<float*>(out.first), out.pitch / 4, ow, oh};
                r = rows_.run(
                    queue, oh,
                    [&](uint32_t first, uint32_t end) {
                        for (uint32_t y = first; y < end; ++y)
                            Px::resampleRgbRow(src, dst, y, s_.common.flip, s_.common.flop);
                        return true;
                    },
                    "Scaling failed");
            }
        }
        if (!r)
            return r;
        FrameIo::FrameCapture applied = capture;
        applied.colorTemperature = colorTemperature;
        applied.tint = tint;
        return makeSample(input->position(), input->rational(),
                          FrameIo::uncompressedFrameCapture(applied, exposureIndex, uint32_t(out.pitch)),
                          std::move(out.block), output);
    } catch (const std::bad_alloc&) {
        return Result(Result::GeneralError, "Out of memory decoding a raw frame");
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

} // namespace ZorvImageSdk::Transform
