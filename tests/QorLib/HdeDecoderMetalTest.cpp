// HDE decoding on the simulated Metal GPU: decoded frames, parameter-buffer reuse, refusals and GPU failures.
#include "Transform/HdeDecoder/HdeDecoderMetal.h"
#include "ErrorCapture.h"
#include "HdeFrames.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/HdeDecoder/HdeMetalFuture.h"

#include <ZorvImageSdk/Testing.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Transform::IAsyncSample;
using ZorvImageSdk::Transform::ITransformInstance;
namespace HdeDecoder = QorLib::Sdk::HdeDecoder;
namespace MTL = ZorvImageSdk::MTL;
namespace Platform = ZorvImageSdk::Platform;

namespace {

constexpr std::uint32_t width = 64, height = 48;

// One simulated Metal device with the queue and allocators the render chain would take from it.
struct MetalDevice {
    SharedPtr<Platform::IComputeDevice> device;
    SharedPtr<Platform::ICommandQueueProvider> queue;
    SharedPtr<Platform::IMemoryAllocator> pinned; // host memory the GPU reads
    SharedPtr<Platform::IMemoryAllocator> gpu;

    // The simulated devices have to be registered before createDevice() can find one. A
    // constructor can't use gtest's ASSERT macros, so a missing device is recorded and the members
    // stay empty; tests that care check them first.
    explicit MetalDevice(bool unifiedMemory = true) {
        ZorvImageSdk::Testing::SimulatedDevice simulated;
        simulated.unifiedMemory = unifiedMemory;
        ZorvImageSdk::Testing::setSimulatedDevices(Platform::Metal::platformId(), {simulated});
        EXPECT_TRUE(ZorvImageSdk::deviceManager().createDevice(Platform::Metal::platformId(), 0, device));
        if (!device)
            return;
        EXPECT_TRUE(device->createCommandQueue(queue));
        EXPECT_TRUE(device->createPinnedHostAllocator(0xC0000000, pinned));
        EXPECT_TRUE(device->createMemoryAllocator(0x80000000, gpu));
    }
    // Resets the state shared by the whole process, so the next test starts without this device.
    // The tests declare this object before their samples and instances, which are therefore
    // destroyed first, while the simulation is still set up.
    ~MetalDevice() { ZorvImageSdk::Testing::reset(); }
};

// Takes the same steps as the CPU tests' helper, but the input platform is the CPU and the other
// two are Metal: the coded frame lies in host memory and the picture is made on the GPU. The size
// defaults to the test picture's, so only tests about other sizes pass one.
SharedPtr<ITransformInstance> metalInstance(const std::string& coding, std::uint32_t w = width,
                                            std::uint32_t h = height) {
    auto factory = HdeDecoder::makeFactory();
    EXPECT_TRUE(factory->setMetadata(HdeFrames::description(coding, w, h)));
    SharedPtr<ZorvImageSdk::Metadata::IMetaElement> capability;
    EXPECT_TRUE(factory->outputCapability(0, capability));
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction> abstraction;
    EXPECT_TRUE(factory->createTransform(*capability, abstraction));
    SharedPtr<ITransformInstance> instance;
    const auto metal = Platform::Metal::platformId();
    EXPECT_TRUE(
        abstraction->createPushTransformInstance(Platform::Cpu::platformId(), metal, metal, 0, instance));
    return instance;
}

HdeDecoder::ParameterBufferCache& cacheOf(const SharedPtr<ITransformInstance>& instance) {
    // The cast is unchecked, so the instance must be one made by metalInstance(). The reference
    // borrows the instance's cache and must not be used once the instance is gone.
    return *static_cast<HdeDecoder::HdeDecoderMetal&>(*instance).parameterBuffers();
}

// A command queue whose command buffers report whatever status the test sets, for the future's mapping.
template <class Interface> class Counted : public Interface {
public:
    MTL::Object* retain() override {
        ++m_count;
        return this;
    }
    // The last release deletes the object, so it must have been created with new and can't be
    // touched afterwards. The count starts at 1 for the creator, who owes one release even if
    // nobody else ever retained it.
    void release() override {
        if (--m_count == 0)
            delete this;
    }
    std::uint64_t retainCount() const override { return m_count; }

private:
    std::uint64_t m_count = 1;
};

// Does no work at all: encoding, committing and waiting are empty, and only the status counts. It
// is held by reference, so a buffer already handed out follows later changes of the queue's
// `status`, and the queue has to outlive its buffers.
class StatusCommandBuffer : public Counted<MTL::CommandBuffer> {
public:
    explicit StatusCommandBuffer(MTL::CommandBufferStatus& status) : m_status(status) {}
    MTL::CommandBufferStatus status() const override { return m_status; }
    void encodeWork(std::function<bool()>) override {}
    void encodeSignalEvent(MTL::Event*, std::uint64_t) override {}
    void enqueue() override {}
    void commit() override {}
    void waitUntilCompleted() override {}
    MTL::CommandQueue* commandQueue() const override { return nullptr; }

private:
    MTL::CommandBufferStatus& m_status;
};

class StatusQueue : public Counted<MTL::CommandQueue> {
public:
    MTL::CommandBufferStatus status = MTL::CommandBufferStatus::NotEnqueued;
    MTL::CommandBuffer* commandBuffer() override { return new StatusCommandBuffer(status); }
    MTL::Device* device() const override { return m_device; }
    MTL::Device* m_device = nullptr;
};

} // namespace

TEST(HdeDecoderMetalTest, DecodesOnTheGpuWithSharedAndManagedMemory) {
    for (bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "unified memory" : "managed storage");
        MetalDevice metal(unified);
        ASSERT_TRUE(metal.queue && metal.pinned && metal.gpu);
        for (const auto& coding : HdeFrames::codings) {
            SCOPED_TRACE(coding.text);
            const auto picture = HdeFrames::picture(width, height, coding.nativeType, 5);
            const auto frameMetadata = HdeFrames::description("per-frame", 1, 1);
            const auto input = HdeFrames::sample(HdeFrames::encode(picture, width, height, coding.nativeType),
                                                 *metal.pinned, 12, frameMetadata);
            ASSERT_TRUE(input);
            auto* inputBuffer =
                static_cast<MTL::Buffer*>(input->memoryBlock()->platformData(Platform::Metal::platformId()));
            ASSERT_NE(inputBuffer, nullptr);
            // Read before the push because the counter may already include the writes that filled
            // the input; only the difference belongs to the decoder.
            const std::uint64_t modifiedBefore = inputBuffer->modifiedBytes();
            const auto instance = metalInstance(coding.text);

            SharedPtr<IAsyncSample> output;
            const Result result = instance->push(input, metal.queue, metal.gpu, metal.gpu, output);
            ASSERT_TRUE(result) << result.msg();
            // A Metal push returns as soon as the work is handed to the GPU, so here, unlike on
            // the CPU, the sample must carry a future.
            ASSERT_TRUE(output && output->future());
            // The wait has to come before the samples are compared below: until the future has
            // finished, the output block may not hold the picture yet.
            EXPECT_EQ(output->future()->wait(), Platform::TaskFinished);
            EXPECT_EQ(output->future()->status(), Platform::TaskFinished);
            EXPECT_TRUE(output->future()->error());
            EXPECT_EQ(output->position(), 12u);
            EXPECT_EQ(output->metadata().get(), frameMetadata.get());
            EXPECT_EQ(output->memoryBlock()->platformId(), Platform::Metal::platformId());
            EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
            // Managed storage: the GPU is told the host wrote the whole input block.
            EXPECT_EQ(inputBuffer->modifiedBytes() - modifiedBefore,
                      unified ? 0u : input->memoryBlock()->size());
        }
    }
}

TEST(HdeDecoderMetalTest, ParameterBuffersExistOncePerFrameInFlightAndComeBackWithTheFuture) {
    MetalDevice metal;
    const auto picture = HdeFrames::picture(width, height, 0);
    const auto stream = HdeFrames::encode(picture, width, height, 0);
    const auto instance = metalInstance(HdeFrames::codings[0].text);
    auto& cache = cacheOf(instance);

    SharedPtr<IAsyncSample> first, second;
    // Neither sample is waited for or dropped before the next push, so the second frame finds no
    // free parameter buffer and a second one is made.
    ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, first));
    ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, second));
    EXPECT_EQ(cache.inUseCount(), 2u);
    EXPECT_EQ(cache.freeCount(), 0u);
    // Dropped without waiting: the future waits for the GPU before it lets the blocks go.
    first.reset();
    second.reset();
    EXPECT_EQ(cache.inUseCount(), 0u);
    // The buffers are kept for reuse and not destroyed, so the count moves from in use to free.
    EXPECT_EQ(cache.freeCount(), 2u);

    // Each output is dropped at the end of its round, which returns its buffer before the next
    // push. One of the two existing buffers is enough for each frame, and the free count is still
    // 2 after the loop.
    for (int frame = 0; frame < 3; ++frame) {
        SharedPtr<IAsyncSample> output;
        ASSERT_TRUE(
            instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output));
        EXPECT_EQ(output->future()->wait(), Platform::TaskFinished);
        EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
    }
    EXPECT_EQ(cache.freeCount(), 2u);
}

TEST(HdeDecoderMetalTest, CacheLendsTheLastReturnedBufferFirst) {
    auto cache = std::make_shared<HdeDecoder::ParameterBufferCache>();
    // The two integers only supply distinct addresses to stand as handles. The cache hands them
    // back as they are, so no real GPU buffer is needed.
    int a = 0, b = 0;
    auto lentA = cache->addNewBuffer(std::make_unique<HdeDecoder::ParameterBuffer>(&a, 32));
    auto lentB = cache->addNewBuffer(std::make_unique<HdeDecoder::ParameterBuffer>(&b, 32));
    // With both buffers lent the cache answers with an empty pointer. It never makes a buffer
    // itself; the caller has to create one and add it.
    EXPECT_FALSE(cache->getBuffer());
    // Dropping the lent pointer is what returns a buffer. A goes back before B, so the next two
    // requests get B first and then A, like a stack.
    lentA.reset();
    lentB.reset();
    auto last = cache->getBuffer();
    EXPECT_EQ(last->handle(), &b);
    auto again = cache->getBuffer();
    EXPECT_EQ(again->handle(), &a);
    EXPECT_FALSE(cache->getBuffer());
    // The cache lives as long as a lent buffer does.
    std::weak_ptr<HdeDecoder::ParameterBufferCache> watch = cache;
    // Drops the test's own reference while both buffers are still lent. The lent pointers keep the
    // cache alive, because they need it as the place to return to; it goes when the second of them
    // does.
    cache.reset();
    EXPECT_FALSE(watch.expired());
    again.reset();
    last.reset();
    EXPECT_TRUE(watch.expired());

    // This cache has lent nothing, so a buffer that claims to come back is an internal error and
    // throws. Accepting it would put a buffer the cache does not own on its free list.
    HdeDecoder::ParameterBuffer stranger(&a, 32);
    auto owned = std::make_shared<HdeDecoder::ParameterBufferCache>();
    EXPECT_EQ(QorLib::Testing::errorMessage([&] { owned->returnBuffer(&stranger); },
                                            QorLib::ErrorCode::UNKNOWN_ERROR),
              "Internal Error: returning buffer not found");
    // A cache on the stack has no shared_ptr that owns it, so the reference a lent buffer needs to
    // its cache can't be made and the standard library throws bad_weak_ptr. Caches must be created
    // with make_shared.
    HdeDecoder::ParameterBufferCache unowned;
    EXPECT_THROW(unowned.addNewBuffer(std::make_unique<HdeDecoder::ParameterBuffer>(&a, 32)),
                 std::bad_weak_ptr);
}

TEST(HdeDecoderMetalTest, RefusesFramesItCannotHandBeforeAnyGpuWork) {
    MetalDevice metal;
    // The CPU device supplies what the Metal decoder has to turn away: a queue of the wrong kind
    // and host memory without a Metal buffer behind it.
    HdeFrames::CpuDevice cpu;
    const auto stream = HdeFrames::encode(HdeFrames::picture(width, height, 2), width, height, 2);
    const auto instance = metalInstance(HdeFrames::codings[2].text);
    struct Case {
        const char* what;
        SharedPtr<IAsyncSample> input;
        SharedPtr<Platform::ICommandQueueProvider> queue;
        int code;
        const char* message;
    };
    // Code 8 marks input or a queue of the wrong kind, code 1 a stream that can't be decoded as
    // this clip. Each case is wrong in one point only, so its message shows which check answered.
    const Case cases[] = {
        {"input on the GPU", HdeFrames::sample(stream, *metal.gpu), metal.queue, 8,
         "HDE incoming must be on host memory"},
        {"CPU queue", HdeFrames::sample(stream, *metal.pinned), cpu.queue, 8,
         "HdeDecoderMetal: queueProvider must be of Metal type"},
        // Plain host memory has no buffer the GPU could read it through.
        {"plain host memory", HdeFrames::sample(stream, *cpu.allocator), metal.queue, 8,
         "HDE incoming must be in host memory the GPU can read"},
        {"not a stream", HdeFrames::sample(std::vector<unsigned char>(64, 1), *metal.pinned), metal.queue, 1,
         "HdeDecoderMetal: Error creating HDE context, code: 4"},
        {"smaller frame",
         HdeFrames::sample(HdeFrames::encode(HdeFrames::picture(width, 8, 2), width, 8, 2), *metal.pinned),
         metal.queue, 1, "HDE image size 64x8 differs from the stored size 64x48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<IAsyncSample> output;
        const Result result = instance->push(c.input, c.queue, metal.gpu, {}, output);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_STREQ(result.msg(), c.message);
        EXPECT_FALSE(output);
    }
    // After all five refusals no parameter buffer is still lent; one left behind would never be
    // reused.
    EXPECT_EQ(cacheOf(instance).inUseCount(), 0u);
}

TEST(HdeDecoderMetalTest, ParameterBufferSizeChangesAndLibraryFailuresAreReportedAndTheBufferReturns) {
    MetalDevice metal;
    const auto stream = HdeFrames::encode(HdeFrames::picture(width, height, 0), width, height, 0);
    const auto instance = metalInstance(HdeFrames::codings[0].text);
    auto& cache = cacheOf(instance);
    int other = 0;
    // The returned pointer is dropped at once, so the buffer of size 7 goes straight to the free
    // list and the next push borrows it.
    cache.addNewBuffer(std::make_unique<HdeDecoder::ParameterBuffer>(&other, 7));

    SharedPtr<IAsyncSample> output;
    Result result =
        instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output);
    EXPECT_EQ(result.code(), 1);
    EXPECT_STREQ(result.msg(), "Changing parameterBufferSize?!");
    // Still one buffer in total: the failed push gave back the one it borrowed and did not add
    // another beside it.
    EXPECT_EQ(cache.freeCount(), 1u);
    EXPECT_EQ(cache.inUseCount(), 0u);

    // A buffer that claims the right size but is too short: the library refuses to encode, with its
    // number, its text and the detail (the buffer's length) in hexadecimal.
    auto fresh = metalInstance(HdeFrames::codings[0].text);
    // The buffer really has 27 bytes, while the entry below claims 32 and so passes the size check
    // that stopped the first case. 27 is the 0x1b in the expected message.
    MTL::Buffer* shortBuffer = static_cast<MTL::Device*>(metal.device->nativeHandle())
                                   ->newBuffer(27, MTL::ResourceStorageModeShared);
    ASSERT_NE(shortBuffer, nullptr);
    cacheOf(fresh).addNewBuffer(std::make_unique<HdeDecoder::ParameterBuffer>(shortBuffer, 32));
    result = fresh->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output);
    EXPECT_EQ(result.code(), 1);
    EXPECT_STREQ(result.msg(), "Metal HDE decoding failed: 1 invalid argument 0x1b");
    EXPECT_FALSE(output);
    // The instance goes first because its cache still holds the bare pointer. Then the test gives
    // up the reference it got from newBuffer().
    fresh.reset();
    shortBuffer->release();
}

TEST(HdeDecoderMetalTest, AFailedGpuRunIsAFailedFutureNeverAGoodFrame) {
    MetalDevice metal;
    const auto stream = HdeFrames::encode(HdeFrames::picture(width, height, 1), width, height, 1);
    const auto instance = metalInstance(HdeFrames::codings[1].text);
    ZorvImageSdk::Testing::failCommandBuffers(true);
    SharedPtr<IAsyncSample> output;
    const Result result =
        instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output);
    // The push succeeds although the run is bound to fail: it reports only that the work was
    // handed over. The failure shows up in the future alone, so a caller who skips wait() and
    // error() would take an undecoded block for a picture.
    ASSERT_TRUE(result) << result.msg();
    EXPECT_EQ(output->future()->wait(), Platform::TaskFailed);
    EXPECT_EQ(output->future()->status(), Platform::TaskFailed);
    const Result error = output->future()->error();
    EXPECT_FALSE(error);
    EXPECT_STREQ(error.msg(), "HDE decoding on the GPU failed");
    // The switch applies to the whole simulation, so it has to be turned off before the next push.
    // That push then shows that the instance still works after a failed run.
    ZorvImageSdk::Testing::failCommandBuffers(false);

    ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output));
    EXPECT_EQ(output->future()->wait(), Platform::TaskFinished);
}

TEST(HdeDecoderMetalTest, AnswersDifferFromTheCpuInstanceOnlyInPlatformsAndOutputSize) {
    const auto instance = metalInstance(HdeFrames::codings[0].text, 4096, 2160);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->inputPlatformId(), Platform::Cpu::platformId());
    EXPECT_EQ(instance->processingPlatformId(), Platform::Metal::platformId());
    EXPECT_EQ(instance->outputPlatformId(), Platform::Metal::platformId());
    // 0 where the CPU instance answers 17,694,720 for the same picture size, so a caller can't
    // take the size of the output from this instance.
    EXPECT_EQ(instance->requiredOutputBufferSize(), 0u);
    EXPECT_EQ(instance->inputAccessPolicy(), 1u);
    SharedPtr<Platform::ITaskFuture> future;
    // The same code 10 as on the CPU, here for a future that was empty to begin with.
    EXPECT_EQ(instance->releasePrechargeFuture(future).code(), 10);
}

TEST(HdeDecoderMetalTest, FutureStatusFollowsItsCommandBuffer) {
    MetalDevice metal;
    // Created with new and a count of 1, which the release at the end of the test gives up.
    auto* queue = new StatusQueue;
    queue->m_device = static_cast<MTL::Device*>(metal.device->nativeHandle());
    // The two blocks and the parameter buffer are left empty because only the mapping from command
    // buffer status to task status is tested.
    auto future = std::make_unique<HdeDecoder::HdeMetalFuture>(
        SharedPtr<Platform::IMemoryBlock>(), SharedPtr<Platform::IMemoryBlock>(), nullptr, *queue);
    struct Case {
        std::uint32_t metal;
        Platform::TaskStatus reported;
    };
    // 4 is the only status that counts as finished. 0, a buffer never enqueued, is reported as
    // failed, since no work is on its way that a wait could finish. 9 is no Metal status at all
    // and shows that unknown values count as failed too.
    const Case cases[] = {{0, Platform::TaskFailed},  {1, Platform::TaskQueued},   {2, Platform::TaskRunning},
                          {3, Platform::TaskRunning}, {4, Platform::TaskFinished}, {5, Platform::TaskFailed},
                          {9, Platform::TaskFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metal);
        queue->status = static_cast<MTL::CommandBufferStatus>(c.metal);
        EXPECT_EQ(future->status(), c.reported);
        // The fake buffer's wait returns at once, so wait() has to answer from the status as it
        // stands; a loop until completion would hang on cases 1 to 3.
        EXPECT_EQ(future->wait(), c.reported);
        // An error is given only for the failed states; queued and running work has none yet.
        EXPECT_EQ(bool(future->error()), c.reported != Platform::TaskFailed);
    }
    // The future must go before the queue, because its command buffer reads the status stored
    // inside the queue.
    future.reset();
    queue->release();
}

TEST(HdeDecoderMetalTest, DroppingASampleWaitsUntilTheGpuIsDoneWithItsBlocks) {
    MetalDevice metal;
    const auto stream = HdeFrames::encode(HdeFrames::picture(width, height, 0), width, height, 0);
    const auto instance = metalInstance(HdeFrames::codings[0].text);
    // Work queued ahead holds the GPU until the test opens the gate.
    std::promise<void> gate;
    // Shared because std::function needs a callable that can be copied, and a plain std::future
    // can't be.
    auto opened = gate.get_future().share();
    auto* queue = ZorvImageSdk::safeCast<Platform::IMetalCommandQueueProvider>(metal.queue)->commandQueue();
    MTL::CommandBuffer* ahead = queue->commandBuffer();
    ahead->encodeWork([opened] {
        opened.wait();
        return true;
    });
    // Committed before the decode is pushed, so the queue reaches this work first and the decode
    // stays behind it for as long as the gate is closed.
    ahead->commit();

    SharedPtr<IAsyncSample> output;
    ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *metal.pinned), metal.queue, metal.gpu, {}, output));
    std::atomic<bool> dropped{false};
    // The reset is expected to block until the GPU is done, so it needs its own thread; on this
    // one the gate could never be opened. The thread uses `output` by reference, so the test
    // leaves the sample alone until the join.
    std::thread dropper([&] {
        output.reset();
        dropped = true;
    });
    // The decode has not run: the sample's blocks must not be let go yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the process. The pause can only let a fault slip by; it can't fail a
    // correct wait, however slow the machine.
    EXPECT_FALSE(dropped);
    // The parameter buffer is still lent as well, because the GPU has yet to read it for the
    // waiting decode.
    EXPECT_EQ(cacheOf(instance).inUseCount(), 1u);
    gate.set_value();
    dropper.join();
    EXPECT_TRUE(dropped);
    // Opening the gate let the decode run, the blocked reset returned, and the buffer came back to
    // the free list with it.
    EXPECT_EQ(cacheOf(instance).freeCount(), 1u);
    ahead->release();
}
