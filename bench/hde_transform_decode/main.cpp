// Speed-up of the HDE CPU decoder transform with the executor's thread count: a 4096x2160 12-bit frame pushed
// through the instance the chain gets (2 jobs per thread) on 2, 4 and 8 threads, each next to 1 thread.
// Every decoded frame must equal the encoded picture. Usage: bench_hde_transform_decode [frames]
#include "HdeEncoder.h"
#include "SdkHostFakes.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include "support/BenchReport.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace Sdk = ZorvImageSdk;
namespace Structural = ZorvImageSdk::Metadata::Structural;

// The same two constants size the generated picture and the descriptor handed to the factory, so
// the instance is set up for exactly the frame that gets encoded.
constexpr std::uint32_t width = 4096, height = 2160;

// Walks the chain from track descriptor to factory, first output capability, abstraction and push
// instance, with the CPU as every platform. Returns an empty pointer when a step refuses, which
// main tests before it pushes anything.
Sdk::SharedPtr<Sdk::Transform::ITransformInstance> cpuInstance() {
    auto description = Sdk::Metadata::makeMetaElement(Structural::Elements::zorvRawPictureTrackDescriptor());
    Sdk::Metadata::property_set(*description, Structural::Properties::pictureEssenceCoding(),
                                std::string("zorvraw_compressed_12bit_hde"));
    Sdk::Metadata::property_set(*description, Structural::Properties::storedWidth(), width);
    Sdk::Metadata::property_set(*description, Structural::Properties::storedHeight(), height);
    auto factory = QorLib::Sdk::HdeDecoder::makeFactory();
    Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
    Sdk::SharedPtr<Sdk::Transform::ITransformAbstraction> abstraction;
    Sdk::SharedPtr<Sdk::Transform::ITransformInstance> instance;
    const auto cpu = Sdk::Platform::Cpu::platformId();
    // The order matters: each call fills the pointer that the next one dereferences, and the ||
    // stops at the first refusal, so an unfilled capability or abstraction is not touched.
    if (!factory->setMetadata(description) || !factory->outputCapability(0, capability) ||
        !factory->createTransform(*capability, abstraction) ||
        !abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, instance))
        return {};
    return instance;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so at least one frame is decoded
    // and there is output to check.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // A smooth Bayer-like picture with some grain, as a camera frame would be.
    std::vector<std::uint16_t> picture(std::size_t(width) * height);
    // A fixed seed gives the same picture, and so the same stream to decode, on every run.
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The grain is taken from bit 16
            // upwards because the low bits of such a generator repeat after short periods.
            noise = noise * 1103515245u + 12345u;
            // Each 2x2 cell shares one ramp value and its four sites add 0, 400, 200 or 600. For x
            // = 5, y = 3 that is 6 + 2 + 400 + 200 = 608. The largest sample is 3499 + 31 = 3530,
            // which stays below the 12-bit limit of 4095.
            const std::uint32_t base = ((x / 2) * 3 + (y / 2) * 2 + (x % 2) * 400 + (y % 2) * 200) % 3500;
            picture[std::size_t(y) * width + x] = static_cast<std::uint16_t>(base + ((noise >> 16) & 31));
        }
    }
    const auto stream = CodexHde::Testing::encodeHde(picture, width, height, 0);
    const auto instance = cpuInstance();
    if (!instance) {
        std::fprintf(stderr, "no HDE CPU instance\n");
        return 1;
    }
    // One output block reused frame after frame, as the chain's caching allocator would hand it out.
    const auto allocator = Sdk::makeShared<SdkHostFakes::HostAllocator>();
    allocator->reuse = true;
    const auto input =
        SdkHostFakes::sample(std::vector<unsigned char>(stream.begin(), stream.end()), *allocator);
    std::printf("hde transform decode %ux%u 12-bit, %zu compressed bytes, %d frames, 2 jobs per thread\n",
                width, height, stream.size(), frames);

    bool correct = true;
    auto timed = [&](std::uint32_t threads) {
        // The executor is made outside the timed section, so its creation is not counted in the
        // decoding time.
        const auto queue = SdkHostFakes::executorQueue(Sdk::Threading::makeTaskExecutor(threads));
        Sdk::SharedPtr<Sdk::Transform::IAsyncSample> output;
        const double seconds = kbbench::bestSeconds(3, [&] {
            for (int i = 0; i < frames; ++i) {
                // Lets go of the previous frame's sample first, so this loop no longer holds its
                // block when the next push needs one.
                output.reset();
                // The push stands left of the && so that it still runs after an earlier failure;
                // one failed push keeps the result false.
                correct = instance->push(input, queue, allocator, allocator, output) && correct;
            }
        });
        // Looks at the last frame only, outside the timer. The null test comes first because a
        // failed push may leave no sample, and the size test (17,694,720 bytes) keeps memcmp
        // inside the block.
        correct = correct && output && output->memoryBlock()->size() == picture.size() * 2 &&
                  std::memcmp(output->memoryBlock()->data(), picture.data(), picture.size() * 2) == 0;
        return seconds;
    };
    const double single = timed(1);
    for (std::uint32_t threads : {2u, 4u, 8u}) {
        const double many = timed(threads);
        kbbench::reportRate("hde transform decode", std::to_string(threads) + " threads", many, "1 thread",
                            single, frames, "frames");
    }
    if (!correct) {
        std::fprintf(stderr, "check failed: a decoded frame differs from the encoded picture\n");
        return 1;
    }
    return 0;
}
