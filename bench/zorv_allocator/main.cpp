// Per-frame output buffers as a render chain uses them: 30 frames of 4096 x 2160 rgb/float (about 106 MB),
// each allocated, written whole and released. Ours: the CPU device's caching allocator, which hands the
// released block out again. Peer: a fresh page-aligned allocation per frame (malloc hands blocks this large
// back to the system on free, so every frame pays for new pages). The check: every frame after the first
// reuses the first frame's memory, and the written bytes read back.
// Run by hand: bench_zorv_allocator [runs]
#include "ZorvImageSdk/Device.h"

#include "support/BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ZorvImageSdk;

namespace {
// Keeps the compiler from dropping writes to memory that is freed right after.
void keep(void* memory) {
    asm volatile("" : : "r"(memory) : "memory");
}
} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t frameBytes = std::size_t{4096} * 2160 * 12;
    const int frames = 30;

    SharedPtr<Platform::IComputeDevice> cpu;
    SharedPtr<Platform::IMemoryAllocator> allocator;
    if (!deviceManager().createDevice(Platform::Cpu::platformId(), 0, cpu) ||
        !cpu->createMemoryAllocator(0x100000000, allocator)) {
        std::fprintf(stderr, "check failed: no CPU device or allocator\n");
        return 1;
    }

    bool reused = true, intact = true;
    const double ours = kbbench::bestSeconds(runs, [&] {
        const void* first = nullptr;
        for (int frame = 0; frame < frames; ++frame) {
            SharedPtr<Platform::IMemoryBlock> block;
            if (!allocator->alloc(frameBytes, block)) {
                reused = false;
                return;
            }
            std::memset(block->data(), frame, frameBytes);
            keep(block->data());
            const auto* bytes = static_cast<const unsigned char*>(block->data());
            intact = intact && bytes[0] == frame && bytes[frameBytes - 1] == frame;
            if (frame == 0)
                first = block->data();
            else
                reused = reused && block->data() == first;
        }
    });
    const double peer = kbbench::bestSeconds(runs, [&] {
        for (int frame = 0; frame < frames; ++frame) {
            void* memory = std::aligned_alloc(4096, frameBytes);
            if (!memory)
                return;
            std::memset(memory, frame, frameBytes);
            keep(memory);
            intact = intact && static_cast<const unsigned char*>(memory)[frameBytes - 1] == frame;
            std::free(memory);
        }
    });

    std::printf("%d frames of %zu bytes, best of %d runs\n", frames, frameBytes, runs);
    kbbench::reportTime("frame buffer per frame", "caching allocator", ours / frames, "aligned_alloc",
                        peer / frames, "ms");
    if (!reused || !intact) {
        std::fprintf(stderr, "check failed: frames did not reuse the first block or lost their bytes\n");
        return 1;
    }
    return 0;
}
