// Allocators of the CPU and the simulated GPU: block placement, reuse of released blocks, cache
// limits and clearing, pitched and aligned blocks, refusals and forced allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Testing.h"

#include "ScopedEnvironment.h"

using namespace ZorvImageSdk;
using Platform::IMemoryAllocator;
using Platform::IMemoryBlock;

// Under AddressSanitizer a request of 2^63 bytes ends the program unless the sanitizer's allocator may
// refuse it like the system's does; "beyond memory" below depends on that refusal.
#if defined(__SANITIZE_ADDRESS__)
#define KB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_ASAN 1
#endif
#endif
#ifdef KB_ASAN
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

const Types::UUID cpu = Platform::Cpu::platformId();
const Types::UUID metal = Platform::Metal::platformId();

enum class Kind { CpuMemory, CpuPinned, MetalMemory, MetalPinned, MetalManagedPinned };

struct Case {
    const char* name;
    Kind kind;
    Types::UUID blockPlatform;
    bool hasBuffer; // platform data is a Metal buffer
};

const Case cases[] = {
    {"cpu memory", Kind::CpuMemory, cpu, false},
    {"cpu pinned", Kind::CpuPinned, cpu, false},
    {"metal memory", Kind::MetalMemory, metal, true},
    {"metal pinned", Kind::MetalPinned, cpu, true},
    {"metal managed pinned", Kind::MetalManagedPinned, cpu, true},
};

class MemoryAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::reset();
        Testing::setSimulatedDevices(metal, {{"Unified"}, {"Discrete", 1, false, false}});
    }
    void TearDown() override { Testing::reset(); }

    static SharedPtr<IMemoryAllocator> allocator(Kind kind, uint64_t cacheLimit = 1ull << 32) {
        const bool onMetal = kind != Kind::CpuMemory && kind != Kind::CpuPinned;
        SharedPtr<Platform::IComputeDevice> device;
        EXPECT_TRUE(
            deviceManager().createDevice(onMetal ? metal : cpu, kind == Kind::MetalManagedPinned, device));
        SharedPtr<IMemoryAllocator> made;
        Result result = (kind == Kind::CpuMemory || kind == Kind::MetalMemory)
                            ? device->createMemoryAllocator(cacheLimit, made)
                            : device->createPinnedHostAllocator(cacheLimit, made);
        EXPECT_TRUE(result) << result.msg();
        return made;
    }

    static SharedPtr<IMemoryBlock> alloc(IMemoryAllocator& allocator, std::size_t size) {
        SharedPtr<IMemoryBlock> block;
        Result result = allocator.alloc(size, block);
        EXPECT_TRUE(result) << result.msg();
        return block;
    }
};

} // namespace

TEST_F(MemoryAllocatorTest, BlocksLiveWhereTheirKindSaysAndCarryTheirPlatformData) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = allocator(c.kind);
        auto block = alloc(*made, 1000);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->platformId(), c.blockPlatform);
        EXPECT_EQ(made->platformId(), c.blockPlatform);
        EXPECT_EQ(block->size(), 1000u);
        std::memset(block->data(), 0x5a, block->size()); // the host reaches every kind here
        if (!c.hasBuffer) {
            EXPECT_EQ(block->platformData(cpu), block->data());
            EXPECT_EQ(block->platformData(metal), nullptr);
            continue;
        }
        auto* buffer = static_cast<MTL::Buffer*>(block->platformData(c.blockPlatform));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(block->platformData(metal), buffer);
        EXPECT_EQ(buffer->contents(), block->data());
        EXPECT_EQ(buffer->length(), 1000u);
        EXPECT_EQ(buffer->storageMode(),
                  c.kind == Kind::MetalManagedPinned ? MTL::StorageMode::Managed : MTL::StorageMode::Shared);
    }
}

TEST_F(MemoryAllocatorTest, ReleasedBlocksOfOneSizeAreHandedOutAgain) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = allocator(c.kind);
        auto first = alloc(*made, 4096 * 3);
        void* memory = first->data();
        first.reset();
        auto reused = alloc(*made, 4096 * 3);
        EXPECT_EQ(reused->data(), memory);
        auto other = alloc(*made, 4096 * 5); // another size never takes it
        EXPECT_NE(other->data(), memory);
        EXPECT_NE(other->data(), reused->data());
    }
}

// A Metal buffer over cached memory stays retained by the cache; its count shows what the cache holds.
TEST_F(MemoryAllocatorTest, ClearCacheAndTheCacheLimitFreeWhatIsNotInUse) {
    auto made = allocator(Kind::MetalPinned, 1500);
    auto a = alloc(*made, 1000);
    auto b = alloc(*made, 1000);
    auto* bufferA = static_cast<MTL::Buffer*>(a->platformData(cpu));
    auto* bufferB = static_cast<MTL::Buffer*>(b->platformData(cpu));
    bufferA->retain();
    bufferB->retain();
    a.reset();
    b.reset(); // beyond the 1500-byte limit: freed, not cached
    EXPECT_EQ(bufferA->retainCount(), 2u);
    EXPECT_EQ(bufferB->retainCount(), 1u);
    ASSERT_TRUE(made->clearCache());
    EXPECT_EQ(bufferA->retainCount(), 1u);
    bufferA->release();
    bufferB->release();
}

TEST_F(MemoryAllocatorTest, BlocksOutliveTheirAllocator) {
    auto made = allocator(Kind::MetalMemory);
    auto block = alloc(*made, 256);
    made.reset();
    std::memset(block->data(), 1, block->size());
    EXPECT_EQ(static_cast<const uint8_t*>(block->data())[255], 1);
}

TEST_F(MemoryAllocatorTest, PitchedAndAlignedBlocksKeepTheirPromises) {
    auto made = allocator(Kind::CpuMemory);
    std::size_t pitch = 0, offset = 99;
    SharedPtr<IMemoryBlock> block;
    ASSERT_TRUE(made->allocWithOffset(1920 * 6 + 2, 1080, pitch, offset, block));
    EXPECT_EQ(offset, 0u);
    EXPECT_GE(pitch, 1920u * 6 + 2);
    EXPECT_EQ(pitch % 64, 0u);
    EXPECT_GE(block->size(), pitch * 1080);
    ASSERT_TRUE(made->allocPitched(15360, 1080, pitch, block));
    EXPECT_EQ(pitch, 15360u);

    ASSERT_TRUE(made->allocAligned(100, 1 << 14, block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data()) % (1 << 14), 0u);
    EXPECT_EQ(block->size(), 100u);
}

TEST_F(MemoryAllocatorTest, RefusalsLeaveTheBlockAlone) {
    auto made = allocator(Kind::CpuMemory);
    auto kept = alloc(*made, 8);
    SharedPtr<IMemoryBlock> block = kept;
    std::size_t pitch = 7, offset = 7;
    struct Refusal {
        const char* name;
        Result result;
        int32_t code;
    };
    const Refusal refusals[] = {
        {"zero bytes", made->alloc(0, block), Result::InvalidArgument},
        {"too large", made->alloc(SIZE_MAX, block), Result::InvalidArgument},
        {"beyond memory", made->alloc(SIZE_MAX / 2, block), Result::GeneralError},
        {"alignment 3", made->allocAligned(64, 3, block), Result::InvalidArgument},
        {"zero height", made->allocPitched(64, 0, pitch, block), Result::InvalidArgument},
        {"overflowing rows", made->allocWithOffset(SIZE_MAX / 2, 4, pitch, offset, block),
         Result::InvalidArgument},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(r.result.code(), r.code) << r.name << ": " << r.result.msg();
        EXPECT_NE(std::string(r.result.msg()), "") << r.name;
    }
    EXPECT_EQ(block, kept);
    EXPECT_EQ(pitch, 7u);
    EXPECT_EQ(offset, 7u);
}

TEST_F(MemoryAllocatorTest, FreeTakesOnlyItsOwnBlocks) {
    auto mine = allocator(Kind::CpuMemory);
    auto theirs = allocator(Kind::CpuMemory);
    auto block = alloc(*mine, 64);
    EXPECT_EQ(theirs->free(block).code(), Result::InvalidArgument);
    EXPECT_TRUE(mine->free(block));
    EXPECT_EQ(block.useCount(), 1); // the caller's own reference is untouched by free
}

TEST_F(MemoryAllocatorTest, TheAllocationKnobFailsEveryAllocationAfterTheCount) {
    auto cpuAllocator = allocator(Kind::CpuMemory);
    auto metalAllocator = allocator(Kind::MetalMemory);
    Testing::failAllocationsAfter(2);
    SharedPtr<IMemoryBlock> block;
    EXPECT_TRUE(cpuAllocator->alloc(16, block));
    EXPECT_TRUE(metalAllocator->alloc(16, block));
    auto kept = block;
    Result failed = cpuAllocator->alloc(16, block);
    EXPECT_EQ(failed.code(), Result::GeneralError);
    EXPECT_EQ(metalAllocator->alloc(16, block).code(), Result::GeneralError);
    EXPECT_EQ(block, kept);
    Testing::failAllocationsAfter(-1);
    EXPECT_TRUE(cpuAllocator->alloc(16, block));
}

TEST_F(MemoryAllocatorTest, TheEnvironmentSetsTheAllocationKnob) {
    {
        const kbtest::EnvironmentVariable knob("ZORV_IMAGE_SDK_FAIL_ALLOCATION_AFTER", "1");
        Testing::reset();
    }
    auto made = allocator(Kind::CpuMemory);
    SharedPtr<IMemoryBlock> block;
    EXPECT_TRUE(made->alloc(16, block));
    EXPECT_FALSE(made->alloc(16, block));
    Testing::reset();
    EXPECT_TRUE(made->alloc(16, block));
}
