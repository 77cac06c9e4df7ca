// The simulated GPU: command buffers run in commit order on the queue's thread with Metal's status
// codes, events, failures, queue shutdown, and fills on GPU and CPU devices into futures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Testing.h"

using namespace ZorvImageSdk;
using MTL::CommandBufferStatus;

namespace {

const Types::UUID cpu = Platform::Cpu::platformId();
const Types::UUID metal = Platform::Metal::platformId();

class SimulatedGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::reset();
        Testing::setSimulatedDevices(metal, {{"Sim 0"}, {"Sim 1"}});
        ASSERT_TRUE(deviceManager().createDevice(metal, 0, device));
        ASSERT_TRUE(device->createCommandQueue(queue));
        provider = safeCast<Platform::IMetalCommandQueueProvider>(queue);
        ASSERT_TRUE(provider);
    }
    void TearDown() override { Testing::reset(); }

    // A new command buffer, owned by the test.
    MTL::CommandBuffer* commandBuffer() const { return provider->commandQueue()->commandBuffer(); }

    SharedPtr<Platform::IMemoryBlock> deviceBlock(std::size_t size) {
        SharedPtr<Platform::IMemoryAllocator> allocator;
        EXPECT_TRUE(device->createMemoryAllocator(1 << 20, allocator));
        SharedPtr<Platform::IMemoryBlock> block;
        EXPECT_TRUE(allocator->alloc(size, block));
        return block;
    }

    SharedPtr<Platform::IComputeDevice> device;
    SharedPtr<Platform::ICommandQueueProvider> queue;
    SharedPtr<Platform::IMetalCommandQueueProvider> provider;
};

bool allBytes(const Platform::IMemoryBlock& block, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(block.data());
    for (std::size_t i = 0; i < block.size(); ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

} // namespace

TEST_F(SimulatedGpuTest, CommandBufferGoesThroughMetalsStatusesAndSignalsItsEvent) {
    MTL::CommandBuffer* buffer = commandBuffer();
    MTL::Event* event = provider->device()->newEvent();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    buffer->encodeWork([&] {
        started = true;
        released.wait();
        return true;
    });
    buffer->encodeSignalEvent(event, 7);

    EXPECT_EQ(buffer->status(), CommandBufferStatus::NotEnqueued);
    buffer->enqueue();
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Enqueued);
    buffer->commit();
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Scheduled);
    EXPECT_EQ(event->signaledValue(), 0u);
    release.set_value();
    buffer->waitUntilCompleted();
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Completed);
    EXPECT_EQ(event->signaledValue(), 7u);
    event->release();
    buffer->release();
}

TEST_F(SimulatedGpuTest, CommandBuffersRunInCommitOrderOnOneThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<MTL::CommandBuffer*> buffers;
    for (int i = 0; i < 5; ++i) {
        buffers.push_back(commandBuffer());
        buffers.back()->encodeWork([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            return true;
        });
    }
    for (int i : {3, 0, 4, 1, 2})
        buffers[i]->commit();
    for (auto* buffer : buffers) {
        buffer->waitUntilCompleted();
        buffer->release();
    }
    EXPECT_EQ(order, (std::vector<int>{3, 0, 4, 1, 2}));
    for (auto id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(SimulatedGpuTest, FailingWorkAndTheKnobEndInErrorAndSkipTheRest) {
    std::atomic<int> ran{0};
    MTL::CommandBuffer* failing = commandBuffer();
    failing->encodeWork([] { return false; });
    failing->encodeWork([&] { return ++ran, true; });
    failing->commit();
    failing->waitUntilCompleted();
    EXPECT_EQ(failing->status(), CommandBufferStatus::Error);
    failing->release();

    Testing::failCommandBuffers(true);
    MTL::CommandBuffer* forced = commandBuffer();
    forced->encodeWork([&] { return ++ran, true; });
    forced->commit();
    Testing::failCommandBuffers(false);
    forced->waitUntilCompleted();
    EXPECT_EQ(forced->status(), CommandBufferStatus::Error);
    forced->release();
    EXPECT_EQ(ran.load(), 0);

    MTL::CommandBuffer* uncommitted = commandBuffer();
    uncommitted->waitUntilCompleted(); // returns: nothing to wait for
    EXPECT_EQ(uncommitted->status(), CommandBufferStatus::NotEnqueued);
    uncommitted->release();
}

TEST_F(SimulatedGpuTest, ReleasingTheQueueWaitsForCommittedWork) {
    MTL::CommandBuffer* buffer = commandBuffer();
    std::atomic<bool> done{false};
    buffer->encodeWork([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
        return true;
    });
    buffer->commit();
    provider.reset();
    queue.reset(); // joins the queue's thread after its work
    EXPECT_TRUE(done);
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Completed);
    buffer->release();
}

TEST_F(SimulatedGpuTest, WorkMayDropTheLastReferenceToItsOwnQueue) {
    SharedPtr<Platform::ICommandQueueProvider> own;
    ASSERT_TRUE(device->createCommandQueue(own));
    MTL::CommandBuffer* buffer =
        safeCast<Platform::IMetalCommandQueueProvider>(own)->commandQueue()->commandBuffer();
    std::atomic<bool> ran{false};
    buffer->encodeWork([held = own, &ran] { return ran = true; });
    own.reset();
    buffer->commit(); // from here only the work holds the queue
    buffer->waitUntilCompleted();
    EXPECT_TRUE(ran);
    EXPECT_EQ(buffer->status(), CommandBufferStatus::Completed);
    buffer->release();
}

TEST_F(SimulatedGpuTest, GpuFillCompletesIntoItsFuture) {
    auto block = deviceBlock(4096);
    SharedPtr<Platform::ITaskFuture> future;
    ASSERT_TRUE(device->fill(block, 0xab, queue, future));
    ASSERT_TRUE(future);
    EXPECT_EQ(future->wait(), Platform::TaskFinished);
    EXPECT_EQ(future->status(), 2u);
    EXPECT_TRUE(future->error());
    EXPECT_TRUE(allBytes(*block, 0xab));

    Testing::failCommandBuffers(true);
    ASSERT_TRUE(device->fill(block, 0x00, queue, future));
    EXPECT_EQ(future->wait(), Platform::TaskFailed);
    EXPECT_FALSE(future->error());
    EXPECT_TRUE(allBytes(*block, 0xab));
}

TEST_F(SimulatedGpuTest, AFillHoldsItsBlockUntilTheWorkHasRun) {
    auto block = deviceBlock(64);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    MTL::CommandBuffer* gate = commandBuffer();
    gate->encodeWork([released] { return released.wait(), true; });
    gate->commit();

    SharedPtr<Platform::ITaskFuture> future;
    ASSERT_TRUE(device->fill(block, 3, queue, future));
    EXPECT_EQ(future->status(), Platform::TaskRunning); // committed behind the gate
    const void* memory = block->data();
    future.reset();
    EXPECT_GT(block.useCount(), 1);
    release.set_value();
    gate->waitUntilCompleted();
    gate->release();
    for (int i = 0; i < 1000 && block.useCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(block.useCount(), 1);
    EXPECT_EQ(block->data(), memory);
    EXPECT_TRUE(allBytes(*block, 3));
}

TEST_F(SimulatedGpuTest, FillsRefuseQueuesOfOtherDevicesAndUnreachableMemory) {
    SharedPtr<Platform::IComputeDevice> other, cpuDevice;
    ASSERT_TRUE(deviceManager().createDevice(metal, 1, other));
    ASSERT_TRUE(deviceManager().createDevice(cpu, 0, cpuDevice));
    SharedPtr<Platform::ICommandQueueProvider> otherQueue, cpuQueue;
    ASSERT_TRUE(other->createCommandQueue(otherQueue));
    ASSERT_TRUE(cpuDevice->createCommandQueue(cpuQueue));
    SharedPtr<Platform::IMemoryAllocator> hostAllocator;
    ASSERT_TRUE(cpuDevice->createMemoryAllocator(0, hostAllocator));
    SharedPtr<Platform::IMemoryBlock> hostBlock;
    ASSERT_TRUE(hostAllocator->alloc(64, hostBlock));
    auto gpuBlock = deviceBlock(64);

    SharedPtr<Platform::ITaskFuture> future;
    EXPECT_EQ(device->fill(gpuBlock, 0, otherQueue, future).code(), Result::InvalidArgument);
    EXPECT_EQ(device->fill(gpuBlock, 0, cpuQueue, future).code(), Result::InvalidArgument);
    EXPECT_EQ(device->fill(hostBlock, 0, queue, future).code(), Result::InvalidArgument);
    EXPECT_EQ(cpuDevice->fill(hostBlock, 0, queue, future).code(), Result::InvalidArgument);
    EXPECT_EQ(cpuDevice->fill(gpuBlock, 0, cpuQueue, future).code(), Result::InvalidArgument);
    EXPECT_FALSE(future);
}

TEST_F(SimulatedGpuTest, CpuFillIsDoneWhenItReturns) {
    SharedPtr<Platform::IComputeDevice> cpuDevice;
    ASSERT_TRUE(deviceManager().createDevice(cpu, 0, cpuDevice));
    SharedPtr<Platform::ICommandQueueProvider> cpuQueue;
    ASSERT_TRUE(cpuDevice->createCommandQueue(cpuQueue));
    SharedPtr<Platform::IMemoryAllocator> allocator;
    ASSERT_TRUE(cpuDevice->createPinnedHostAllocator(0, allocator));
    SharedPtr<Platform::IMemoryBlock> block;
    ASSERT_TRUE(allocator->alloc(1 << 16, block));
    SharedPtr<Platform::ITaskFuture> future;
    ASSERT_TRUE(cpuDevice->fill(block, 0x80, cpuQueue, future));
    EXPECT_EQ(future->status(), Platform::TaskFinished);
    EXPECT_TRUE(allBytes(*block, 0x80));
}
