// Letterboxes rendered rgb/float pictures (3840x1608 into 3840x2160) through the boxed allocator, which
// hands the renderer the picture's rectangle of a cached, pre-filled frame, beside the plain way: render
// into a picture buffer, then zero a frame and copy the picture in. Both must give the same frames.
// Usage: bench_boxed_allocator [frames [rounds]]   rounds alternate which side goes first, best reported
#include "Transform/BoxedAllocator.h"

#include "support/BenchReport.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace Zs = ZorvImageSdk;
using Block = Zs::SharedPtr<Zs::Platform::IMemoryBlock>;

// Runs the same letterboxing job through two lambdas and times them against each other. Both call
// render() with the same frame numbers, and each keeps a copy of its last frame of a round, so the
// two results can be compared byte for byte after the timing. They share the ok flag: a failed
// allocation on either side clears it, which stops the loops of both. The exit code is 1 without a
// device, after a failed allocation or when the last frames differ.
constexpr std::uint32_t frameWidth = 3840, frameHeight = 2160, pictureHeight = 1608;
// Three 4-byte floats, so a full row is 3840 * 12 = 46080 bytes.
constexpr std::size_t pixelSize = 12;

// Stands in for a transform writing its output rows (kept cheap, so that boxing is what is measured).
void render(unsigned char* picture, std::size_t pitch, int frame) {
    // Each row is filled with a value from 0 to 1 that depends on row and frame number, so a
    // picture placed one row off shows up in the comparison: row 1000 of frame 29 gives 1029 &
    // 1023 = 5, hence 5 / 1023.
    for (std::uint32_t y = 0; y < pictureHeight; ++y) {
        auto* row = reinterpret_cast<float*>(picture + y * pitch);
        std::fill(row, row + frameWidth * 3, static_cast<float>((y + frame) & 1023) / 1023.0f);
    }
}

// Returns false so that a caller can report and clear its ok flag in one assignment.
bool fail(const char* what, const Zs::Result& r) {
    std::fprintf(stderr, "%s: %s\n", what, r.msg());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Zs::SharedPtr<Zs::Platform::IComputeDevice> device;
    Zs::SharedPtr<Zs::Platform::ICommandQueueProvider> queue;
    Zs::SharedPtr<Zs::Platform::IMemoryAllocator> allocator;
    if (!Zs::deviceManager().createDevice(Zs::Platform::Cpu::platformId(), 0, device) ||
        !device->createCommandQueue(queue) || !device->createMemoryAllocator(0x80000000, allocator)) {
        std::fprintf(stderr, "no CPU device\n");
        return 1;
    }
    const QorLib::Sdk::Letterbox box{frameWidth, frameHeight, frameWidth, pictureHeight};
    auto boxed = Zs::makeShared<QorLib::Sdk::BoxedAllocator>(allocator, box, pixelSize, 0);
    std::vector<unsigned char> lastBoxed;
    std::vector<unsigned char> lastCopied;
    bool ok = true;

    const auto oursWork = [&] {
        for (int i = 0; i < frames && ok; ++i) {
            Zs::SharedPtr<Zs::Platform::ITaskFuture> future;
            boxed->prepareNextMemBlock(*device, queue, future);
            std::size_t pitch = 0;
            std::size_t offset = 0;
            Block frame;
            // The block is the whole frame; the picture starts offset bytes into it and its rows
            // lie pitch bytes apart, so render() writes in place.
            if (const auto r =
                    boxed->allocWithOffset(frameWidth * pixelSize, pictureHeight, pitch, offset, frame);
                !r)
                ok = fail("boxed allocation", r);
            else
                render(static_cast<unsigned char*>(frame->data()) + offset, pitch, i);
            // Copied from the start of the block, not from offset, so the bars are compared as
            // well. The length, 46080 * 2160 = 99532800 bytes, takes the rows to follow each other
            // without padding.
            if (ok && i == frames - 1) {
                const auto* bytes = static_cast<const unsigned char*>(frame->data());
                lastBoxed.assign(bytes, bytes + frameWidth * pixelSize * frameHeight);
            }
        }
    };

    const auto peerWork = [&] {
        for (int i = 0; i < frames && ok; ++i) {
            std::size_t picturePitch = 0;
            std::size_t framePitch = 0;
            Block picture;
            Block frame;
            if (const auto r =
                    allocator->allocPitched(frameWidth * pixelSize, pictureHeight, picturePitch, picture);
                !r) {
                ok = fail("picture allocation", r);
                break;
            }
            render(static_cast<unsigned char*>(picture->data()), picturePitch, i);
            if (const auto r =
                    allocator->allocPitched(frameWidth * pixelSize, frameHeight, framePitch, frame);
                !r) {
                ok = fail("frame allocation", r);
                break;
            }
            auto* out = static_cast<unsigned char*>(frame->data());
            // Clears the bars, which the row copies below do not touch.
            std::memset(out, 0, frame->size());
            // (2160 - 1608) / 2 = 276: the picture fills rows 276 to 1883, and 276 zero rows
            // remain below it.
            const std::size_t top = (frameHeight - pictureHeight) / 2;
            // Row by row, since the two buffers may have different pitches.
            for (std::uint32_t y = 0; y < pictureHeight; ++y)
                std::memcpy(out + (top + y) * framePitch,
                            static_cast<const unsigned char*>(picture->data()) + y * picturePitch,
                            frameWidth * pixelSize);
            if (i == frames - 1)
                lastCopied.assign(out, out + frameWidth * pixelSize * frameHeight);
        }
    };
    // Rounds alternate which side goes first; the best of each is reported.
    kbbench::Samples oursSamples, peerSamples;
    kbbench::alternate(rounds, oursSamples, peerSamples, oursWork, peerWork);
    const double ours = oursSamples.best(), peer = peerSamples.best();

    std::printf("boxed allocator: %d rgb/float frames, %ux%u picture in %ux%u\n", frames, frameWidth,
                pictureHeight, frameWidth, frameHeight);
    kbbench::reportRate("letterbox, best of " + std::to_string(rounds) + " alternated rounds",
                        "boxed allocator", ours, "render then copy", peer, frames, "frames");
    // Checked before the comparison, as a failed run may leave one copy empty or from an earlier
    // round.
    if (!ok)
        return 1;
    if (lastBoxed != lastCopied) {
        std::fprintf(stderr, "check failed: the boxed frame differs from the copied frame\n");
        return 1;
    }
    return 0;
}
