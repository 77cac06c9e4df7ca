// Samples: what they carry, what they keep alive, and the refusal of a sample without memory.
#include <gtest/gtest.h>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Transform/AsyncSample.h"

using namespace ZorvImageSdk;

namespace {

SharedPtr<Platform::IMemoryBlock> hostBlock(std::size_t size) {
    SharedPtr<Platform::IComputeDevice> cpu;
    EXPECT_TRUE(deviceManager().createDevice(Platform::Cpu::platformId(), 0, cpu));
    SharedPtr<Platform::IMemoryAllocator> allocator;
    EXPECT_TRUE(cpu->createMemoryAllocator(0, allocator));
    SharedPtr<Platform::IMemoryBlock> block;
    EXPECT_TRUE(allocator->alloc(size, block));
    return block;
}

} // namespace

TEST(AsyncSampleTest, CarriesItsValuesAndHoldsBlockMetadataAndFuture) {
    auto block = hostBlock(64);
    SharedPtr<const Metadata::IMetaElement> metadata = Metadata::makeMetaElement("frame");
    SharedPtr<Platform::IComputeDevice> cpu;
    ASSERT_TRUE(deviceManager().createDevice(Platform::Cpu::platformId(), 0, cpu));
    SharedPtr<Platform::ICommandQueueProvider> queue;
    ASSERT_TRUE(cpu->createCommandQueue(queue));
    SharedPtr<Platform::ITaskFuture> future;
    ASSERT_TRUE(cpu->fill(block, 0, queue, future));

    SharedPtr<Transform::IAsyncSample> ready, pending;
    ASSERT_TRUE(Transform::makeSample(17, {1001, 24000}, metadata, block, ready));
    ASSERT_TRUE(Transform::makeAsyncSample(18, {1, 25}, metadata, block, future, pending));
    EXPECT_EQ(block.useCount(), 3);
    EXPECT_EQ(ready->position(), 17u);
    EXPECT_EQ(ready->rational(), (Types::Rational{1001, 24000}));
    EXPECT_EQ(ready->metadata(), metadata);
    EXPECT_EQ(ready->memoryBlock(), block);
    EXPECT_FALSE(ready->future());
    EXPECT_EQ(pending->future(), future);

    ready.reset();
    pending.reset();
    EXPECT_EQ(block.useCount(), 1);
    EXPECT_EQ(future.useCount(), 1);
}

TEST(AsyncSampleTest, RefusesASampleWithoutMemoryAndLeavesTheOutputAlone) {
    SharedPtr<Transform::IAsyncSample> sample;
    ASSERT_TRUE(Transform::makeSample(1, {1, 24}, {}, hostBlock(8), sample));
    auto before = sample;
    EXPECT_EQ(Transform::makeSample(2, {1, 24}, {}, {}, sample).code(), Result::InvalidArgument);
    EXPECT_EQ(Transform::makeAsyncSample(2, {1, 24}, {}, {}, {}, sample).code(), Result::InvalidArgument);
    EXPECT_EQ(sample, before);
}
