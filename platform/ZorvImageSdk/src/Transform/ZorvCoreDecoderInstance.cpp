// ZORVCORE decoding of one frame: groups in parallel, colour tables, crop, scale and flips.
#include "ZorvCoreDecoderInstance.h"

#include <array>
#include <exception>
#include <string>

#include "FrameIo.h"
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"
#include "ZorvImageSdk/Transform/Pixel/RgbResample.h"
#include "ZorvImageSdk/Transform/Pixel/ZorvCoreCodec.h"

namespace ZorvImageSdk::Transform {

namespace Px = Pixel;

namespace {

// Code value to output value per channel: the recorded picture is re-exposed in linear light by
// the ratio of the wanted to the recorded white balance and exposure.
std::array<std::vector<float>, 3> colourTables(Px::EncodingCurve curve, const std::array<float, 3>& gains) {
    std::array<std::vector<float>, 3> tables;
    for (int c = 0; c < 3; ++c) {
        // One entry for each 12-bit code. The frame decoder clamps its output to 4095, so a lookup
        // needs no range check.
        tables[c].resize(4096);
        for (uint32_t code = 0; code < 4096; ++code) {
            const float encoded = float(code) / 4095.0f;
            // With a gain of exactly 1 the decode and encode round trip is skipped, which avoids
            // its rounding error. Otherwise the gain must be applied between the two, because a
            // factor on log-encoded values would not be a change of exposure.
            tables[c][code] = gains[c] == 1.0f
                                  ? encoded
                                  : Px::encodeCurve(curve, Px::decodeCurve(curve, encoded) * gains[c]);
        }
    }
    return tables;
}

} // namespace

ZorvCoreDecoderInstance::ZorvCoreDecoderInstance(const Types::UUID& input, const Types::UUID& processing,
                                                 const Types::UUID& output, ZorvCoreSettings settings)
    : InstanceBase(input, processing, output), s_(std::move(settings)) {}

uint64_t ZorvCoreDecoderInstance::requiredOutputBufferSize() const {
    // Three 4-byte floats per pixel, multiplied in 64 bits: 1920 x 1080 needs 24,883,200 bytes.
    return uint64_t(s_.common.outWidth) * s_.common.outHeight * 12;
}

// Runs to completion before it returns: unpack all groups to codes, then map colours, then scale
// if the sizes differ. codes_ and rgb_ are rewritten on the way, so calls on one instance must not
// overlap.
Result ZorvCoreDecoderInstance::push(SharedPtr<IAsyncSample> input,
                                     const SharedPtr<Platform::ICommandQueueProvider>& queue,
                                     const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                                     const SharedPtr<Platform::IMemoryAllocator>&,
                                     SharedPtr<IAsyncSample>& output) {
    try {
        SharedPtr<Platform::IMemoryBlock> block;
        if (const Result r = FrameIo::readyInput(input, block); !r)
            return r;
        // The frame only points into block, which stays in scope until decoding is done.
        Px::ZorvCoreFrame frame;
        if (const Result r =
                Px::ZorvCoreFrame::parse(static_cast<const uint8_t*>(block->data()), block->size(), frame);
            !r)
            return r;
        const auto& g = s_.geometry;
        // A frame of another size than described would put the crop outside the decoded picture.
        if (frame.width() != g.storedWidth || frame.height() != g.storedHeight)
            return Result(Result::InvalidFormat, "ZorvCore frame " + std::to_string(input->position()) +
                                                     " is " + std::to_string(frame.width()) + "x" +
                                                     std::to_string(frame.height()) + ", not the described " +
                                                     std::to_string(g.storedWidth) + "x" +
                                                     std::to_string(g.storedHeight));
        const unsigned k = s_.reduction;
        const uint32_t dw = frame.width(k), dh = frame.height(k);
        // Sized before the bands start, since they write into it concurrently and it must not
        // move. The vector is a member so that its memory can be reused for the next frame.
        codes_.resize(std::size_t(dw) * dh * 3);
        Result r = rows_.run(
            queue, frame.groupCount(),
            [&](uint32_t first, uint32_t end) {
                // A failed group ends its own band only; other bands carry on, and the run as a
                // whole reports the failure.
                for (uint32_t group = first; group < end; ++group)
                    if (!frame.decodeGroup(group, k, codes_.data(), std::size_t(dw) * 3))
                        return false;
                return true;
            },
            "Corrupt ZorvCore data");
        if (!r)
            return r;

        const FrameIo::FrameCapture capture = FrameIo::readFrameCapture(input->metadata());
        // Values missing from the frame's metadata fall back to the native ones, so there is
        // always a recorded state to compare with.
        const uint32_t recordedEi = capture.exposureIndex.value_or(Px::nativeExposureIndex);
        const uint32_t recordedKelvin = capture.colorTemperature.value_or(Px::nativeColorTemperature);
        const float recordedTint = capture.tint.value_or(0.0f);
        // A setting that was not given takes the recorded value. With none given, wanted and
        // recorded are equal, the gains come out as 1 and the tables keep the picture as recorded.
        const uint32_t ei = s_.common.exposureIndex.value_or(recordedEi);
        const uint32_t kelvin = s_.common.colorTemperature.value_or(recordedKelvin);
        const float tint = s_.common.tint.value_or(recordedTint);
        const auto wanted = Px::whiteBalanceGains(kelvin, tint),
                   recorded = Px::whiteBalanceGains(recordedKelvin, recordedTint);
        std::array<float, 3> gains;
        // Dividing by the recorded gains removes what the picture already contains, so only the
        // difference is applied.
        for (int c = 0; c < 3; ++c)
            gains[c] = wanted[c] / recorded[c] * Px::exposureGain(ei) / Px::exposureGain(recordedEi);
        const auto tables = colourTables(s_.curve, gains);

        // The crop in the decoded picture's coordinates.
        const auto& crop = s_.common.crop;
        // The crop is given in full-size coordinates, so each halving shifts it right by one: x
        // 101 becomes 50 at half size. The limit leaves at least one column and one row after the
        // corner.
        const uint32_t cx = std::min(crop.x >> k, dw - 1), cy = std::min(crop.y >> k, dh - 1);
        // Cut to what remains right of cx, but at least 1: a crop 3 wide shifts to 0 at quarter
        // size and would otherwise be empty.
        const uint32_t cw = std::max<uint32_t>(std::min(crop.width >> k, dw - cx), 1);
        const uint32_t ch = std::max<uint32_t>(std::min(crop.height >> k, dh - cy), 1);
        const uint32_t ow = s_.common.outWidth, oh = s_.common.outHeight;
        FrameIo::OutputPicture out;
        // From here on rows are stepped by out.pitch, in bytes, rather than by the width requested
        // here.
        if (r = FrameIo::allocPicture(outputAllocator, std::size_t(ow) * 12, oh, out); !r)
            return r;
        const bool direct = ow == cw && oh == ch;
        const bool flip = s_.common.flip, flop = s_.common.flop;
        // sourceRow counts from the top of the crop. Mirroring reverses where pixels are written,
        // so with cw 4 source pixel 0 goes to position 3.
        auto mapRow = [&](uint32_t sourceRow, bool mirror, float* dst) {
            const uint16_t* src = codes_.data() + (std::size_t(cy + sourceRow) * dw + cx) * 3;
            for (uint32_t x = 0; x < cw; ++x) {
                float* p = dst + 3 * std::size_t(mirror ? cw - 1 - x : x);
                for (int c = 0; c < 3; ++c)
                    p[c] = tables[c][src[3 * std::size_t(x) + c]];
            }
        };
        // Without scaling the codes are mapped straight into the output, and both mirrorings
        // happen in the same pass.
        if (direct) {
            r = rows_.run(
                queue, oh,
                [&](uint32_t first, uint32_t end) {
                    for (uint32_t y = first; y < end; ++y)
                        mapRow(flip ? oh - 1 - y : y, flop,
                               reinterpret_cast<float*>(out.first + y * out.pitch));
                    return true;
                },
                "Colour mapping failed");
        } else {
            // The resampler blends neighbouring rows, so the whole crop is mapped first; the run
            // below returns only after all its bands are done.
            rgb_.resize(std::size_t(cw) * ch * 3);
            r = rows_.run(
                queue, ch,
                [&](uint32_t first, uint32_t end) {
                    // Not mirrored here, because resampleRgbRow applies flip and flop itself and
                    // doing both would cancel out.
                    for (uint32_t y = first; y < end; ++y)
                        mapRow(y, false, rgb_.data() + std::size_t(y) * cw * 3);
                    return true;
                },
                "Colour mapping failed");
            const Px::ConstRgbImage src{rgb_.data(), std::size_t(cw) * 3, cw, ch};
            // The image structs take their pitch in floats, hence the byte pitch divided by 4.
            const Px::RgbImage dst{reinterpret_cast<float*>(out.first), out.pitch / 4, ow, oh};
            if (r)
                r = rows_.run(
                    queue, oh,
                    [&](uint32_t first, uint32_t end) {
                        for (uint32_t y = first; y < end; ++y)
                            Px::resampleRgbRow(src, dst, y, flip, flop);
                        return true;
                    },
                    "Scaling failed");
        }
        if (!r)
            return r;
        // The output's metadata carries the white balance and exposure index actually used, so a
        // later stage does not see the recorded values where they were overridden.
        FrameIo::FrameCapture applied = capture;
        applied.colorTemperature = kelvin;
        applied.tint = tint;
        return makeSample(input->position(), input->rational(),
                          FrameIo::uncompressedFrameCapture(applied, ei, uint32_t(out.pitch)),
                          std::move(out.block), output);
    } catch (const std::bad_alloc&) {
        return Result(Result::GeneralError, "Out of memory decoding a ZorvCore frame");
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

} // namespace ZorvImageSdk::Transform
