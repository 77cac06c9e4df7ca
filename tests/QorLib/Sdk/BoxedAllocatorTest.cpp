// Letterboxed output frames: offsets of the picture, bar fills, the frame cache across releases
// and geometry changes, and the allocations a boxed allocator refuses.
#include "Transform/BoxedAllocator.h"
#include "../ErrorCapture.h"

#include <gtest/gtest.h>

#include <ZorvImageSdk/Platform.h>

#include <cstring>
#include <vector>

using namespace QorLib;
using namespace QorLib::Sdk;
using QorLib::Testing::errorMessage;
namespace Zs = ZorvImageSdk;
using Zs::Platform::IMemoryBlock;

namespace {

struct Counters {
    int allocations = 0;
    int released = 0;
    int fills = 0;
};

class HostBlock : public Zs::Object<IMemoryBlock> {
public:
    HostBlock(std::size_t size, Counters& counters) : bytes(size, 0x5A), counters(counters) {}
    ~HostBlock() override { ++counters.released; }
    Zs::Types::UUID platformId() const override { return Zs::Platform::Cpu::platformId(); }
    std::size_t size() const override { return bytes.size(); }
    const void* data() const override { return bytes.data(); }
    void* data() override { return bytes.data(); }
    void* platformData(const Zs::Types::UUID&) const override { return nullptr; }

    std::vector<unsigned char> bytes;
    Counters& counters;
};

// Rows are padded by `padding` bytes, as device allocators do.
class HostAllocator : public Zs::Object<Zs::Platform::IMemoryAllocator> {
public:
    explicit HostAllocator(Counters& counters, std::size_t padding = 0)
        : counters(counters), padding(padding) {}
    Zs::Types::UUID platformId() const override { return Zs::Platform::Cpu::platformId(); }
    Zs::Result alloc(std::size_t size, BoxedAllocator::MemoryBlockPtr& block) override {
        return make(size, block);
    }
    Zs::Result allocAligned(std::size_t size, std::size_t, BoxedAllocator::MemoryBlockPtr& block) override {
        return make(size, block);
    }
    Zs::Result allocPitched(std::size_t width, std::size_t height, std::size_t& pitch,
                            BoxedAllocator::MemoryBlockPtr& block) override {
        pitch = width + padding;
        return make(pitch * height, block);
    }
    Zs::Result allocWithOffset(std::size_t width, std::size_t height, std::size_t& pitch, std::size_t& offset,
                               BoxedAllocator::MemoryBlockPtr& block) override {
        offset = 0;
        return allocPitched(width, height, pitch, block);
    }
    Zs::Result free(BoxedAllocator::MemoryBlockPtr) override { return {}; }
    Zs::Result clearCache() override { return {}; }

    Zs::Result make(std::size_t size, BoxedAllocator::MemoryBlockPtr& block) {
        if (failing) {
            return Zs::Result(Zs::Result::GeneralError, "out of device memory");
        }
        ++counters.allocations;
        block = Zs::makeShared<HostBlock>(size, counters);
        return {};
    }

    Counters& counters;
    std::size_t padding;
    bool failing = false;
};

class DoneFuture : public Zs::Object<Zs::Platform::ITaskFuture> {
public:
    Zs::Platform::TaskStatus status() const override { return Zs::Platform::TaskFinished; }
    Zs::Result error() const override { return {}; }
    Zs::Platform::TaskStatus wait() override { return Zs::Platform::TaskFinished; }
};

// Fills at once and hands out a finished future; `platform` says which device it pretends to be.
class Device : public Zs::Object<Zs::Platform::IComputeDevice> {
public:
    Device(Counters& counters, Zs::Types::UUID platform) : counters(counters), platform(platform) {}
    const char* name() const override { return "test"; }
    Zs::Types::UUID platformId() const override { return platform; }
    uint32_t index() const override { return 0; }
    void* nativeHandle() const override { return nullptr; }
    Zs::Result createCommandQueue(Zs::SharedPtr<Zs::Platform::ICommandQueueProvider>&) override {
        return Zs::Result(Zs::Result::NotImplemented, "no queues");
    }
    Zs::Result createMemoryAllocator(uint64_t, Zs::SharedPtr<Zs::Platform::IMemoryAllocator>&) override {
        return Zs::Result(Zs::Result::NotImplemented, "no allocators");
    }
    Zs::Result createPinnedHostAllocator(uint64_t, Zs::SharedPtr<Zs::Platform::IMemoryAllocator>&) override {
        return Zs::Result(Zs::Result::NotImplemented, "no allocators");
    }
    Zs::Result fill(const BoxedAllocator::MemoryBlockPtr& block, uint8_t value,
                    const Zs::SharedPtr<Zs::Platform::ICommandQueueProvider>&,
                    Zs::SharedPtr<Zs::Platform::ITaskFuture>& future) override {
        if (failing) {
            return Zs::Result(Zs::Result::GeneralError, "queue lost");
        }
        ++counters.fills;
        std::memset(block->data(), value, block->size());
        future = Zs::makeShared<DoneFuture>();
        return {};
    }

    Counters& counters;
    Zs::Types::UUID platform;
    bool failing = false;
};

constexpr std::uint64_t aycbcrBars = 0x808080800010FFFFull;
const Letterbox wide{1920, 1080, 1920, 804};

struct Fixture {
    Counters counters;
    Zs::SharedPtr<HostAllocator> inner = Zs::makeShared<HostAllocator>(counters);
    Zs::SharedPtr<Device> cpu = Zs::makeShared<Device>(counters, Zs::Platform::Cpu::platformId());
    Zs::SharedPtr<Zs::Platform::ICommandQueueProvider> queue;
    Zs::SharedPtr<Zs::Platform::ITaskFuture> future;

    Zs::SharedPtr<BoxedAllocator> make(const Letterbox& box, std::uint8_t pixelSize,
                                       std::uint64_t pattern = 0) {
        return Zs::makeShared<BoxedAllocator>(inner, box, pixelSize, pattern);
    }
    void prepare(BoxedAllocator& boxed, Device* device = nullptr) {
        boxed.prepareNextMemBlock(device ? *device : *cpu, queue, future);
    }
};

} // namespace

TEST(BoxedAllocatorTest, PlacesThePictureInsideAFilledFrame) {
    Fixture f;
    auto boxed = f.make(wide, 8, aycbcrBars);
    f.prepare(*boxed);
    EXPECT_EQ(f.counters.allocations, 1);
    EXPECT_EQ(f.counters.fills, 0); // a pattern is written by hand, not by the device

    std::size_t pitch = 0;
    std::size_t offset = 0;
    BoxedAllocator::MemoryBlockPtr block;
    ASSERT_TRUE(boxed->allocWithOffset(1920 * 8, 804, pitch, offset, block));
    EXPECT_EQ(pitch, 15360u);
    EXPECT_EQ(offset, 138u * 15360u);
    EXPECT_EQ(block->size(), 15360u * 1080u); // the whole frame
    std::uint64_t word = 0;
    std::memcpy(&word, static_cast<const unsigned char*>(block->data()) + block->size() - 8, 8);
    EXPECT_EQ(word, aycbcrBars);
    EXPECT_TRUE(block->platformId() == Zs::Platform::Cpu::platformId());

    // Pillarbox: the picture starts half the spare columns in, on the first row.
    auto pillar = f.make({1920, 1080, 1440, 1080}, 12);
    f.prepare(*pillar);
    ASSERT_TRUE(pillar->allocWithOffset(1440 * 12, 1080, pitch, offset, block));
    EXPECT_EQ(offset, 240u * 12u);
}

TEST(BoxedAllocatorTest, FillsBarsWithZerosOnTheDeviceOrWithThePatternWordByWord) {
    Fixture f;
    auto zeroed = f.make(wide, 12);
    f.prepare(*zeroed);
    EXPECT_EQ(f.counters.fills, 1);
    EXPECT_FALSE(f.future); // the CPU fill is done on return

    // On a device of the frame's own platform that is not the CPU the fill runs on its queue.
    Counters gpuCounters;
    const auto metal = Zs::Platform::Metal::platformId();
    struct GpuAllocator : HostAllocator {
        using HostAllocator::HostAllocator;
        Zs::Types::UUID platformId() const override { return Zs::Platform::Metal::platformId(); }
    };
    auto gpuAllocator = Zs::makeShared<GpuAllocator>(gpuCounters);
    auto gpu = Zs::makeShared<Device>(gpuCounters, metal);
    auto onGpu = Zs::makeShared<BoxedAllocator>(gpuAllocator, wide, 12, 0);
    onGpu->prepareNextMemBlock(*gpu, f.queue, f.future);
    EXPECT_EQ(gpuCounters.fills, 1);
    EXPECT_TRUE(f.future);

    // A frame on the CPU prepared for a GPU render device is zeroed on a CPU device of its own.
    auto crossed = f.make(wide, 12);
    const int fills = gpuCounters.fills;
    crossed->prepareNextMemBlock(*gpu, f.queue, f.future);
    EXPECT_EQ(gpuCounters.fills, fills);
    std::size_t crossedPitch = 0;
    std::size_t crossedOffset = 0;
    BoxedAllocator::MemoryBlockPtr crossedFrame;
    ASSERT_TRUE(crossed->allocWithOffset(1920 * 12, 804, crossedPitch, crossedOffset, crossedFrame));
    const auto* crossedBytes = static_cast<const unsigned char*>(crossedFrame->data());
    EXPECT_EQ(crossedBytes[0], 0);
    EXPECT_EQ(crossedBytes[crossedFrame->size() - 1], 0);

    // A pattern covers every whole word; a trailing part of a word keeps what the memory held.
    Fixture padded;
    padded.inner = Zs::makeShared<HostAllocator>(padded.counters, 4);
    auto patterned = padded.make({4, 3, 4, 1}, 8, aycbcrBars);
    padded.prepare(*patterned);
    std::size_t pitch = 0;
    std::size_t offset = 0;
    BoxedAllocator::MemoryBlockPtr block;
    ASSERT_TRUE(patterned->allocWithOffset(32, 1, pitch, offset, block));
    ASSERT_EQ(block->size(), 36u * 3u);
    const auto* bytes = static_cast<const unsigned char*>(block->data());
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + 96, 8);
    EXPECT_EQ(word, aycbcrBars);
    EXPECT_EQ(bytes[104], 0x5A);
}

TEST(BoxedAllocatorTest, ReusesReleasedFramesOnlyWhileTheAllocatorLives) {
    Fixture f;
    auto boxed = f.make(wide, 8, aycbcrBars);
    std::size_t pitch = 0;
    std::size_t offset = 0;
    BoxedAllocator::MemoryBlockPtr block;
    for (int frame = 0; frame < 3; ++frame) {
        f.prepare(*boxed);
        ASSERT_TRUE(boxed->allocWithOffset(15360, 804, pitch, offset, block));
        block.reset(); // the frame goes back to the cache with its bars
    }
    EXPECT_EQ(f.counters.allocations, 1);
    EXPECT_EQ(f.counters.released, 0);

    // Two frames in flight need two frames.
    f.prepare(*boxed);
    BoxedAllocator::MemoryBlockPtr first;
    ASSERT_TRUE(boxed->allocWithOffset(15360, 804, pitch, offset, first));
    f.prepare(*boxed);
    ASSERT_TRUE(boxed->allocWithOffset(15360, 804, pitch, offset, block));
    EXPECT_EQ(f.counters.allocations, 2);

    // A new geometry means a new allocator; frames released after that are freed, not cached,
    // and stay usable until then.
    boxed.reset();
    std::memset(first->data(), 1, first->size());
    first.reset();
    block.reset();
    EXPECT_EQ(f.counters.released, 2);
}

TEST(BoxedAllocatorTest, RefusesWhatDoesNotFitTheBox) {
    Fixture f;
    auto boxed = f.make(wide, 8);
    std::size_t pitch = 0;
    std::size_t offset = 0;
    BoxedAllocator::MemoryBlockPtr block;
    const auto refusal = [&](const Zs::Result& r) {
        return r ? std::string("<accepted>") : std::string(r.msg());
    };
    EXPECT_EQ(refusal(boxed->allocWithOffset(15360, 804, pitch, offset, block)), "Empty Boxed Cache.");
    f.prepare(*boxed);
    EXPECT_EQ(refusal(boxed->allocWithOffset(15360, 1080, pitch, offset, block)),
              "Unexpected image height for boxed allocator.");
    EXPECT_EQ(refusal(boxed->allocWithOffset(15360 * 2, 804, pitch, offset, block)),
              "Unexpected image width for boxed allocator.");
    EXPECT_FALSE(block);
    EXPECT_EQ(refusal(boxed->alloc(64, block)), "Didn't expect alloc to be called by SDK, as we are boxed.");
    EXPECT_EQ(refusal(boxed->allocAligned(64, 64, block)),
              "Didn't expect allocAligned to be called by SDK, as we are boxed.");
    EXPECT_EQ(refusal(boxed->allocPitched(64, 2, pitch, block)),
              "Didn't expect allocPitched to be called by SDK, as we are boxed.");
    EXPECT_EQ(refusal(boxed->free(block)), "BoxedAllocator::free mustn't be called");
    EXPECT_TRUE(boxed->clearCache());
    // The frame that waited is still there.
    EXPECT_TRUE(boxed->allocWithOffset(15360, 804, pitch, offset, block));

    // Without a box everything goes to the inner allocator and nothing is prepared.
    auto plain = f.make({}, 0);
    const int before = f.counters.allocations;
    const int fills = f.counters.fills;
    f.prepare(*plain);
    EXPECT_TRUE(plain->alloc(64, block));
    EXPECT_TRUE(plain->allocAligned(64, 64, block));
    EXPECT_TRUE(plain->allocPitched(64, 2, pitch, block));
    EXPECT_TRUE(plain->allocWithOffset(64, 2, pitch, offset, block));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(f.counters.allocations, before + 4);
    EXPECT_EQ(f.counters.fills, fills);
}

TEST(BoxedAllocatorTest, FailedPreparationsLeaveTheCacheEmpty) {
    struct Case {
        const char* what;
        std::uint8_t pixelSize;
        std::uint64_t pattern;
        bool allocationFails, fillFails;
        ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"no pixel size", 0, 0, false, false, ErrorCode::UNKNOWN_ERROR,
         "Missing pixelSize in BoxedAllocator configuration."},
        {"no memory", 8, 0, true, false, ErrorCode::MEMORY_ACCESS_ERROR,
         "Failed to allocate memory for boxed allocator: out of device memory"},
        {"pattern on 6-byte pixels", 6, aycbcrBars, false, false, ErrorCode::NOT_IMPLEMENTED,
         "fillPattern only implemented for pitch with multiples of 8"},
        {"fill refused", 8, 0, false, true, ErrorCode::MEMORY_ACCESS_ERROR,
         "Failed to zero-fill memory for boxed allocator: queue lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.inner->failing = c.allocationFails;
        f.cpu->failing = c.fillFails;
        auto boxed = f.make(wide, c.pixelSize, c.pattern);
        EXPECT_EQ(errorMessage([&] { f.prepare(*boxed); }, c.code), c.message);
        std::size_t pitch = 0;
        std::size_t offset = 0;
        BoxedAllocator::MemoryBlockPtr block;
        EXPECT_STREQ(boxed->allocWithOffset(15360, 804, pitch, offset, block).msg(), "Empty Boxed Cache.");
    }
}

TEST(BoxedAllocatorTest, IsTheSameForTheSameAllocatorBoxAndPixelSize) {
    Fixture f;
    auto boxed = f.make(wide, 8, aycbcrBars);
    EXPECT_TRUE(boxed->isSame(*f.inner, wide, 8));
    EXPECT_FALSE(boxed->isSame(*f.inner, {1920, 1080, 1920, 800}, 8));
    EXPECT_FALSE(boxed->isSame(*f.inner, wide, 12));
    Counters other;
    EXPECT_FALSE(boxed->isSame(*Zs::makeShared<HostAllocator>(other), wide, 8));
    EXPECT_TRUE(boxed->platformId() == Zs::Platform::Cpu::platformId());
}
