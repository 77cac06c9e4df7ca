// Per-frame metadata path of a raw frame sequence, in nanoseconds per frame: the frame header to dynamic
// metadata, to the raw capture set and its SDK element (read thread), and the rendered frame's
// uncompressed element back through its capture set into dynamic metadata (render thread). The peer is a
// plain copy of the same dynamic-metadata record. Checks every frame's values on the way back, and that
// the heap in use does not grow over the frames (elements and values are released each frame).
// Run by hand: bench_frame_metadata [frames] [runs]
#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"
#include "Metadata/Sdk/DynamicSdkConverter.h"
#include "Metadata/Sdk/DynamicV3Converter.h"

#include "support/BenchReport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

using namespace QorLib;
using ZorvRawMeta::ZorvFileHeaderV3;

std::vector<ZorvFileHeaderV3> makeHeaders(std::size_t count) {
    std::vector<ZorvFileHeaderV3> headers(count);
    for (std::size_t i = 0; i < count; ++i) {
        ZorvFileHeaderV3& h = headers[i];
        h.setU32(0x05C, static_cast<std::uint32_t>(3200 + i));
        h.setF32(0x060, static_cast<float>(i % 10) * 0.25f);
        h.setU32(0x074, static_cast<std::uint32_t>(800 + i));
        h.setU32(0x134, 1);
        h.setU32(0x138, static_cast<std::uint32_t>(i * 2654435761u));
        h.setU32(0x164, 4);
        h.setU32(0x18C, 20833);
        h.setU32(0x1A0, 24000);
        h.setU32(0x23A, 1700000000);
        h.setU32(0x23E, static_cast<std::uint32_t>(1 + i));
        h.setU32(0x374, 1);
        h.setU32(0x378, 2500);
        h.setU32(0x37C, 35000);
        h.setU16(0x388, static_cast<std::uint16_t>(i % 4));
        h.setU16(0x458, 100);
        h.setU32(0x44C, 1000);
    }
    return headers;
}

// One frame both ways; false when a value did not come back.
bool frameRoundTrip(std::uint64_t index, const ZorvFileHeaderV3& header, DynamicMetadata& source,
                    DynamicMetadata& rendered) {
    DynamicV3Converter::toDynamicMetadata(index, header, source);
    const auto rawElement = Sdk::DynamicIMetaElementConverter::toIMetaElement(
        Sdk::DynamicSdkConverter::toZorvRawFrameCaptureSet(source));
    const auto raw = Sdk::DynamicIMetaElementConverter::toZorvRawFrameCaptureSet(*rawElement);

    Sdk::UncompressedFrameCaptureSet output{raw.exposureIndex, raw.ndFilterIndex, raw.colorTemperature,
                                            raw.tint, 4096 * 8};
    const auto outputElement = Sdk::DynamicIMetaElementConverter::toIMetaElement(output);
    rendered = source;
    Sdk::DynamicSdkConverter::toDynamicMetadata(
        Sdk::DynamicIMetaElementConverter::toUncompressedFrameCaptureSet(*outputElement), rendered);
    return rendered.sensorState->exposureIndex == source.sensorState->exposureIndex &&
           rendered.filter->ndFilterIndex == source.filter->ndFilterIndex &&
           rendered.whiteBalance->colorTemperature == source.whiteBalance->colorTemperature &&
           rendered.whiteBalance->whiteBalanceTint == source.whiteBalance->whiteBalanceTint &&
           rendered.pitch == 4096 * 8 && !rendered.checksumDynamic && source.checksumDynamic;
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::vector<ZorvFileHeaderV3> headers = makeHeaders(64);

    DynamicMetadata source;
    DynamicMetadata rendered;
    bool ok = true;
    // Warm-up: the text tables and the allocator's pools settle before the heap is measured.
    for (std::size_t i = 0; i < 64; ++i)
        ok = frameRoundTrip(i, headers[i % headers.size()], source, rendered) && ok;
    const std::size_t heapBefore = heapInUse();

    const double ours = kbbench::bestSeconds(runs, [&] {
        for (std::size_t i = 0; i < frames; ++i)
            ok = frameRoundTrip(i, headers[i % headers.size()], source, rendered) && ok;
    });
    const long long heapGrowth = static_cast<long long>(heapInUse()) - static_cast<long long>(heapBefore);

    // The peer: a plain copy of one frame's record per frame.
    std::vector<DynamicMetadata> records(headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i)
        DynamicV3Converter::toDynamicMetadata(i, headers[i], records[i]);
    DynamicMetadata copy;
    std::int64_t sink = 0;
    const double peer = kbbench::bestSeconds(runs, [&] {
        for (std::size_t i = 0; i < frames; ++i) {
            copy = records[i % records.size()];
            sink += copy.frameNo;
        }
    });

    const double perFrame = static_cast<double>(frames);
    std::printf("frame metadata: ours %.0f ns/frame   plain copy %.0f ns/frame   %s   heap growth over %zu "
                "frames: %lld bytes\n",
                ours / perFrame * 1e9, peer / perFrame * 1e9, kbbench::ratioText(ours, peer).c_str(),
                frames * static_cast<std::size_t>(runs), heapGrowth);
    if (!ok || sink == -1) {
        std::fprintf(stderr, "frame metadata: a value did not come back\n");
        return 1;
    }
    // A few hundred bytes may move with the allocator's bookkeeping; a leak of one element per frame
    // would show as hundreds of kilobytes.
    if (heapGrowth > 16384) {
        std::fprintf(stderr, "frame metadata: the heap grew by %lld bytes\n", heapGrowth);
        return 1;
    }
    return 0;
}
