// One 4096x2160 packed 12-bit raw frame developed to rgb float by the stand-in's raw decoder on the
// CPU device (unpack, bilinear debayer through the colour tables, Kurv4), beside libswscale turning
// the same mosaic (16-bit Bayer) into rgb48 with as many threads. The frame is flat per filter
// colour, so every output pixel must equal the decoder's table value for that colour. Then the
// developed frame through the pixel-format converter into rgb/ushort, beside a memcpy of its input.
// Usage: bench_raw_develop [runs]
#include "support/BenchReport.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Transform/Names.h>
#include <ZorvImageSdk/Transform/Pixel/RawDevelop.h>
#include <ZorvImageSdk/Transform/Pixel/RawPacking.h>
#include <ZorvImageSdk/Transform/PixelFormatConverter.h>
#include <ZorvImageSdk/Transform/ZorvRawDecoder.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ZorvImageSdk;
namespace S = Metadata::Structural;
namespace Px = Transform::Pixel;

namespace {

constexpr uint32_t W = 4096, H = 2160;
// Indexed both by the filter colour of a photosite and by the output channel in the check below.
// The three codes differ, so a swap of two channels fails the check, and all fit in 12 bits (at
// most 4095).
constexpr uint16_t codes[3] = {1800, 1200, 600}; // red, green, blue photosites

// Describes the synthetic frame to the decoder factory in place of a clip's own metadata. The
// values have to agree with the rest of the program: W and H with the packed buffer, "rggb" with
// the layout used by mosaic() and by the swscale source format, the 12-bit coding with Packed12.
SharedPtr<const Metadata::IMetaElement> description() {
    namespace P = S::Properties;
    auto e = Metadata::makeMetaElement(S::Elements::zorvRawPictureTrackDescriptor());
    // The first pair fixes the element type of the list, and the braced entries after it convert
    // to that. Sampled and display rectangles both cover the whole stored area at offset 0, which
    // lets the check index the output as W by H pixels.
    for (auto [name, v] : {std::pair{P::storedWidth(), W},
                           {P::storedHeight(), H},
                           {P::sampledXOffset(), 0u},
                           {P::sampledYOffset(), 0u},
                           {P::sampledWidth(), W},
                           {P::sampledHeight(), H},
                           {P::displayXOffset(), 0u},
                           {P::displayYOffset(), 0u},
                           {P::displayWidth(), W},
                           {P::displayHeight(), H},
                           {P::clipStartFrameNumber(), 0u}})
        Metadata::property_set(*e, name, v);
    // Here the first pair makes the values const char*, so each one is turned into a std::string
    // before it is stored.
    for (auto [name, v] : {std::pair{P::sensorName(), "S4"},
                           {P::imageProcessingModel(), "ImageProcessingGen3"},
                           {P::pictureEssenceCoding(), "zorvraw_uncompressed_12bit"},
                           {P::colorFilterArrayLayout(), "rggb"},
                           {P::colorimetricDataSet(), "s4_rev_a"},
                           {P::minimumRequiredImageProcessingVersion(), "2.10.0"}})
        Metadata::property_set(*e, name, std::string(v));
    auto cs = e->createSubElement(S::Elements::colorSpace());
    Metadata::property_set(*cs, P::colorPrimaries(), std::string("GMX4"));
    Metadata::property_set(*cs, P::whitePoint(), std::string("D65"));
    // The check builds its tables with this same curve; changing one without the other makes every
    // comparison use the wrong expected value.
    Metadata::property_set(*cs, P::transferCurve(), std::string("Kurv4"));
    return e;
}

// Returns the unpacked frame, one 16-bit value per photosite, row after row without padding. With
// the RGGB layout row 0 runs 1800, 1200, 1800, 1200 and row 1 runs 1200, 600, 1200, 600. Both
// contestants start from it: packed to 12 bits for the decoder, as it is for swscale.
std::vector<uint16_t> mosaic() {
    std::vector<uint16_t> m(std::size_t(W) * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            m[std::size_t(y) * W + x] = codes[Px::cfaColour(Px::CfaLayout::Rggb, x, y)];
    return m;
}

// The result is false whatever the error; callers in main discard it through the comma operator,
// so `return fail(...), 1` prints the message and exits with 1.
bool fail(const char* what, const Result& r) {
    std::fprintf(stderr, "%s: %s\n", what, r.msg());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the lower bound of 1 turns that into a
    // single run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto m = mosaic();
    const std::size_t rowBytes = Px::rawRowBytes(Px::RawPacking::Packed12, W);
    std::vector<uint8_t> packed(rowBytes * H);
    for (uint32_t y = 0; y < H; ++y)
        Px::packRawRow(Px::RawPacking::Packed12, m.data() + std::size_t(y) * W, W,
                       packed.data() + y * rowBytes);

    SharedPtr<Platform::IComputeDevice> device;
    SharedPtr<Platform::ICommandQueueProvider> queue;
    SharedPtr<Platform::IMemoryAllocator> allocator, inputAllocator;
    auto factory = Transform::ZorvRawDecoder::makeFactory();
    SharedPtr<Metadata::IMetaElement> capability;
    SharedPtr<Transform::ITransformAbstraction> abstraction;
    SharedPtr<Transform::ITransformInstance> instance;
    const auto cpu = Platform::Cpu::platformId();
    // From here each step runs only while r still holds success, so the first failure skips the
    // rest and its message is the one reported after the chain. The order matters: the capability
    // is derived from the metadata, and the transform is created from that capability.
    Result r = deviceManager().createDevice(cpu, 0, device);
    if (r)
        r = device->createCommandQueue(queue);
    if (r)
        r = device->createMemoryAllocator(0x80000000, allocator);
    if (r)
        r = factory->setMetadata(description());
    if (r)
        r = factory->outputCapability(0, capability);
    if (r)
        r = factory->createTransform(*capability, abstraction);
    if (r)
        r = abstraction->createPushTransformInstance(cpu, cpu, cpu, 1, instance);
    if (!r)
        return fail("set-up", r), 1;
    // The queue's own thread count is handed to swscale below, so both sides work with the same
    // number of threads.
    const auto threads = safeCast<Platform::ICpuCommandQueueProvider>(queue)->taskExecutor()->threadCount();

    SharedPtr<Platform::IMemoryBlock> input;
    if (!(r = allocator->alloc(packed.size(), input)))
        return fail("input", r), 1;
    std::memcpy(input->data(), packed.data(), packed.size());
    SharedPtr<Transform::IAsyncSample> output;
    // The input block is filled once, outside the timing; each run only wraps it in a new sample.
    // The previous output is released before the push, and the frame of the last run stays in
    // `output` for the check and for the converter.
    const double ours = kbbench::bestSeconds(runs, [&] {
        SharedPtr<Transform::IAsyncSample> in;
        Transform::makeSample(0, {1, 24}, {}, input, in);
        output = {};
        r = instance->push(in, queue, allocator, allocator, output);
    });
    if (!r || !output)
        return fail("push", r), 1;

    // The peer: the same mosaic as 16-bit Bayer into rgb48.
    std::vector<uint16_t> rgb48(std::size_t(W) * H * 3);
    // The context is allocated empty because the options, among them the thread count, must be set
    // before sws_init_context reads them.
    SwsContext* sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", W, 0);
    av_opt_set_int(sws, "srch", H, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_BAYER_RGGB16LE, 0);
    av_opt_set_int(sws, "dstw", W, 0);
    av_opt_set_int(sws, "dsth", H, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGB48LE, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(sws, "threads", threads, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0)
        return std::fprintf(stderr, "swscale cannot convert Bayer input\n"), 1;
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(m.data())};
    // Strides are in bytes: 4096 x 2 = 8192 for the mosaic and 4096 x 6 = 24576 for rgb48.
    const int srcStride[1] = {int(W * 2)};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(rgb48.data())};
    const int dstStride[1] = {int(W * 6)};
    const double peer =
        kbbench::bestSeconds(runs, [&] { sws_scale(sws, src, srcStride, 0, H, dst, dstStride); });
    sws_freeContext(sws);

    // Check: every pixel is the table value of each colour's code.
    const Px::DevelopTables tables(4095, {1.0f, 1.0f, 1.0f}, Px::EncodingCurve::Kurv4);
    const float* out = static_cast<const float*>(output->memoryBlock()->data());
    std::size_t pitch = 0;
    // The pitch is in bytes, hence the division by 4 to step in floats. Rows without padding would
    // give 4096 x 12 = 49152 bytes, or 12288 floats.
    Metadata::property_get(*output->metadata(), S::Properties::pitch(), pitch);
    // Samples 309 rows by 820 columns. Both steps are odd, so the samples fall on even and odd
    // rows and columns and reach all four positions of the filter pattern.
    for (uint32_t y = 0; y < H; y += 7)
        for (uint32_t x = 0; x < W; x += 5)
            for (int c = 0; c < 3; ++c) {
                const float v = out[y * (pitch / 4) + 3 * x + c];
                if (std::fabs(v - tables.value(c, codes[c])) > 1e-6f) {
                    std::fprintf(stderr, "check failed at %u,%u channel %d: %f\n", x, y, c, v);
                    return 1;
                }
            }
    kbbench::reportRate("raw develop 4096x2160 12-bit, " + std::to_string(threads) + " threads", "ours", ours,
                        "swscale bayer->rgb48", peer, 1.0, "frames");

    // The developed frame through the pixel-format converter into rgb/ushort (the TIFF sink's
    // format), beside a plain copy of the bytes the conversion reads.
    auto converterFactory = Transform::PixelFormatConverter::makeFactory();
    SharedPtr<Metadata::IMetaElement> converted;
    SharedPtr<Transform::ITransformAbstraction> converterAbstraction;
    SharedPtr<Transform::ITransformInstance> converter;
    auto target = Metadata::makeMetaElement(
        Transform::PixelFormatConverter::Elements::pixelFormatConverterParameters());
    Metadata::property_set(*target, Transform::PixelFormatConverter::Properties::targetPixelFormat(),
                           std::string("rgb/ushort/interleaved"));
    // The decoder's output capability serves as the converter's input description, which ties this
    // second transform to the format of the frame developed above.
    r = converterFactory->setMetadata(capability);
    if (r)
        r = converterFactory->setParameters(target);
    if (r)
        r = converterFactory->outputCapability(0, converted);
    if (r)
        r = converterFactory->createTransform(*converted, converterAbstraction);
    if (r)
        r = converterAbstraction->createPushTransformInstance(cpu, cpu, cpu, 1, converter);
    if (!r)
        return fail("converter set-up", r), 1;
    SharedPtr<Transform::IAsyncSample> shorts;
    // Every run converts the same developed frame, so `output` has to stay alive until the copy
    // below is done as well.
    const double convert = kbbench::bestSeconds(runs, [&] {
        shorts = {};
        r = converter->push(output, queue, allocator, allocator, shorts);
    });
    if (!r || !shorts)
        return fail("convert", r), 1;
    const uint16_t* s16 = static_cast<const uint16_t*>(shorts->memoryBlock()->data());
    // Adding 0.5 before the truncating cast rounds to the nearest integer: a table value of 0.5
    // gives 32767.5 + 0.5 = 32768. The comparison is exact and looks at the red value of the first
    // pixel.
    const uint16_t expectedRed = uint16_t(tables.value(0, codes[0]) * 65535.0f + 0.5f);
    if (s16[0] != expectedRed) {
        std::fprintf(stderr, "check failed: converted red %u, expected %u\n", s16[0], expectedRed);
        return 1;
    }
    // The vector zero-fills its memory here, so the timed copies do not pay for touching new
    // pages. Its size is that of the float frame, at least 4096 x 2160 x 12 = 106168320 bytes,
    // twice what the 16-bit pixels need.
    std::vector<uint8_t> copy(output->memoryBlock()->size());
    const double copySeconds = kbbench::bestSeconds(
        runs, [&] { std::memcpy(copy.data(), output->memoryBlock()->data(), copy.size()); });
    kbbench::reportRate("rgb float -> rgb ushort 4096x2160", "ours", convert, "memcpy of the input",
                        copySeconds, 1.0, "frames");
    return 0;
}
