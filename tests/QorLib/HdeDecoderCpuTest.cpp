// HDE decoding on the CPU: bit-exact frames, the job split over the executor, failures and fixed answers.
#include "HdeFrames.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <gtest/gtest.h>

#include <string>

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Transform::IAsyncSample;
using ZorvImageSdk::Transform::ITransformInstance;
namespace HdeDecoder = QorLib::Sdk::HdeDecoder;
namespace Platform = ZorvImageSdk::Platform;
namespace Threading = ZorvImageSdk::Threading;

namespace {

// A CPU instance made the way the chain makes it: factory, capability, abstraction, registry.
SharedPtr<ITransformInstance> cpuInstance(const std::string& coding, std::uint32_t width,
                                          std::uint32_t height) {
    // Each step feeds the next: the metadata decides the capability, the capability the
    // abstraction, and the abstraction builds the instance. The checks are EXPECT because gtest's
    // ASSERT macros return without a value and so can't be used in a function that returns one.
    auto factory = HdeDecoder::makeFactory();
    EXPECT_TRUE(factory->setMetadata(HdeFrames::description(coding, width, height)));
    SharedPtr<ZorvImageSdk::Metadata::IMetaElement> capability;
    EXPECT_TRUE(factory->outputCapability(0, capability));
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction> abstraction;
    EXPECT_TRUE(factory->createTransform(*capability, abstraction));
    SharedPtr<ITransformInstance> instance;
    const auto cpu = Platform::Cpu::platformId();
    EXPECT_TRUE(abstraction->createPushTransformInstance(cpu, cpu, cpu, 0, instance));
    return instance;
}

// A future whose work is over before it exists. It adds each wait to a counter owned by someone
// else, so that counter must outlive the future.
class FinishedFuture : public ZorvImageSdk::Object<Platform::ITaskFuture> {
public:
    FinishedFuture(Result result, int& waits) : m_result(std::move(result)), m_waits(waits) {}
    Platform::TaskStatus status() const override {
        return m_result ? Platform::TaskFinished : Platform::TaskFailed;
    }
    Result error() const override { return m_result; }
    Platform::TaskStatus wait() override {
        ++m_waits;
        return status();
    }

private:
    Result m_result;
    int& m_waits;
};

// Runs each task as it is submitted and counts submissions and waits; can refuse one submission.
class ScriptedExecutor : public ZorvImageSdk::Object<Threading::ITaskExecutor> {
public:
    explicit ScriptedExecutor(std::uint32_t threads, int refuseSubmission = -1)
        : m_threads(threads), m_refuse(refuseSubmission) {}
    std::uint32_t threadCount() const override { return m_threads; }
    Result submit(SharedPtr<Threading::IHostAsyncTask> task, std::uint64_t,
                  SharedPtr<Platform::ITaskFuture>& future) override {
        // Submissions are numbered from 0 and a refused one is counted too: with refuseSubmission
        // 5 the sixth call fails and `submitted` ends at 6. The default of -1 never matches, so
        // nothing is refused.
        if (submitted++ == m_refuse)
            return Result(Result::GeneralError, "queue full");
        // The task runs here, on the submitting thread, so the order of jobs is the same in each
        // run. The future refers to this executor's `waits` and must not outlive the executor.
        future = ZorvImageSdk::makeShared<FinishedFuture>(task->run(), waits);
        return {};
    }
    int submitted = 0;
    int waits = 0;

private:
    std::uint32_t m_threads;
    int m_refuse;
};

SharedPtr<Platform::ICommandQueueProvider> scriptedQueue(const SharedPtr<ScriptedExecutor>& executor) {
    return HdeFrames::executorQueue(executor);
}

// Fills band `band` of a stream with ones: an escape followed by a value above any bit depth.
void corruptBand(std::vector<unsigned char>& stream, std::uint32_t band) {
    // Reads a little-endian 32-bit number byte by byte, which works at any alignment. Each byte is
    // widened before the shift, since a plain unsigned char would be promoted to a signed int and
    // could overflow at 24 bits.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(stream[at]) | std::uint32_t(stream[at + 1]) << 8 |
               std::uint32_t(stream[at + 2]) << 16 | std::uint32_t(stream[at + 3]) << 24;
    };
    // The band count is at byte 20, a table of 4-byte band sizes follows at 24, and the bands'
    // data comes right after the table: with 16 bands it starts at 24 + 64 = 88.
    const std::uint32_t bands = u32(20);
    std::size_t start = 24 + 4 * std::size_t(bands);
    // The table holds sizes, not offsets, so the start of a band is the sum of the sizes before
    // it.
    for (std::uint32_t b = 0; b < band; ++b)
        start += u32(24 + 4 * b);
    // Only the band's data is overwritten. The header and the size table stay intact, so the
    // stream still opens and the fault first shows in the job that decodes this band.
    std::fill_n(stream.begin() + std::ptrdiff_t(start), u32(24 + 4 * band), 0xFF);
}

} // namespace

TEST(HdeDecoderCpuTest, DecodesEveryCodingBitExactThroughTheCpuQueue) {
    // The SDK's CPU device, its queue and its allocator, as the render chain takes them.
    struct {
        SharedPtr<Platform::IComputeDevice> device;
        SharedPtr<Platform::ICommandQueueProvider> queue;
        SharedPtr<Platform::IMemoryAllocator> allocator;
    } cpu;
    ASSERT_TRUE(ZorvImageSdk::deviceManager().createDevice(Platform::Cpu::platformId(), 0, cpu.device));
    ASSERT_TRUE(cpu.device->createCommandQueue(cpu.queue));
    ASSERT_TRUE(cpu.device->createMemoryAllocator(0x100000000, cpu.allocator));
    constexpr std::uint32_t width = 96, height = 70;
    for (const auto& coding : HdeFrames::codings) {
        SCOPED_TRACE(coding.text);
        const auto picture = HdeFrames::picture(width, height, coding.nativeType);
        // This description is a marker with values that don't fit the picture. Its pointer is
        // compared below, so the output has to carry the same object through and not take its
        // metadata from the clip.
        const auto frameMetadata = HdeFrames::description("per-frame", 1, 1);
        const auto input = HdeFrames::sample(HdeFrames::encode(picture, width, height, coding.nativeType),
                                             *cpu.allocator, 41, frameMetadata);
        const auto instance = cpuInstance(coding.text, width, height);
        ASSERT_TRUE(instance);
        // Two bytes for each sample and one sample for each pixel: 96 * 70 * 2 = 13,440 bytes.
        EXPECT_EQ(instance->requiredOutputBufferSize(), std::uint64_t(width) * height * 2);

        SharedPtr<IAsyncSample> output;
        const Result result = instance->push(input, cpu.queue, cpu.allocator, cpu.allocator, output);
        ASSERT_TRUE(result) << result.msg();
        ASSERT_TRUE(output);
        EXPECT_EQ(output->position(), 41u);
        EXPECT_EQ(output->rational(), (ZorvImageSdk::Types::Rational{1001, 24000}));
        EXPECT_EQ(output->metadata().get(), frameMetadata.get());
        // The CPU path waits for its jobs inside push(), so there is no future to wait on and the
        // samples can be read as soon as push() returns.
        EXPECT_FALSE(output->future());
        ASSERT_EQ(output->memoryBlock()->size(), std::size_t(width) * height * 2);
        EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
    }
}

TEST(HdeDecoderCpuTest, SplitsAFrameIntoTwoJobsPerExecutorThread) {
    HdeFrames::CpuDevice cpu;
    constexpr std::uint32_t width = 64, height = 300;
    const auto picture = HdeFrames::picture(width, height, 0);
    // Four bands are fewer than the 16 jobs that 8 threads lead to, so the picture must also come
    // out right when there are more jobs than bands.
    const auto stream = HdeFrames::encode(picture, width, height, 0, 4);
    const auto instance = cpuInstance(HdeFrames::codings[0].text, width, height);
    // One instance serves all three executors, so the job count has to be taken from the queue
    // given to each push and can't be settled when the instance is made: 1, 3 and 8 threads give
    // 2, 6 and 16 jobs.
    for (std::uint32_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const auto executor = ZorvImageSdk::makeShared<ScriptedExecutor>(threads);
        SharedPtr<IAsyncSample> output;
        ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *cpu.allocator), scriptedQueue(executor),
                                   cpu.allocator, cpu.allocator, output));
        EXPECT_EQ(executor->submitted, int(2 * threads));
        EXPECT_EQ(executor->waits, int(2 * threads));
        EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
    }
}

TEST(HdeDecoderCpuTest, FailedJobsAndRefusedSubmissionsFailTheFrameAfterEverySubmittedJobIsWaitedFor) {
    HdeFrames::CpuDevice cpu;
    // 16 bands of 16 rows: with 8 threads, job n decodes band n.
    constexpr std::uint32_t width = 64, height = 256;
    const auto picture = HdeFrames::picture(width, height, 0);
    const auto good = HdeFrames::encode(picture, width, height, 0, 16);
    auto damaged = good;
    // Two bands are damaged so that the test also fixes which failure is reported.
    corruptBand(damaged, 3);
    corruptBand(damaged, 7);
    const auto instance = cpuInstance(HdeFrames::codings[0].text, width, height);

    auto executor = ZorvImageSdk::makeShared<ScriptedExecutor>(8);
    SharedPtr<IAsyncSample> output;
    Result result = instance->push(HdeFrames::sample(damaged, *cpu.allocator), scriptedQueue(executor),
                                   cpu.allocator, cpu.allocator, output);
    EXPECT_EQ(result.code(), 1);
    // Jobs 3 and 7 both fail and the message names 7, so a later failure replaces an earlier one.
    // The number after the colon is the error code for the damaged band.
    EXPECT_STREQ(result.msg(), "HDE decoding in JobNr 7 failed: 8");
    EXPECT_FALSE(output);
    // All 16 futures are waited for although two jobs failed. On an executor with real threads,
    // returning sooner would free the frame's memory while other jobs still use it.
    EXPECT_EQ(executor->waits, 16);

    executor = ZorvImageSdk::makeShared<ScriptedExecutor>(8, 5);
    result = instance->push(HdeFrames::sample(good, *cpu.allocator), scriptedQueue(executor), cpu.allocator,
                            cpu.allocator, output);
    EXPECT_EQ(result.code(), 1);
    EXPECT_STREQ(result.msg(), "Error queuing HDE Job");
    EXPECT_EQ(executor->submitted, 6);
    // Jobs 0 to 4 were accepted and have futures to wait for; the refused sixth call left none.
    // The error is returned only after those five waits.
    EXPECT_EQ(executor->waits, 5);
    EXPECT_FALSE(output);

    // The instance keeps working after failed frames.
    ASSERT_TRUE(instance->push(HdeFrames::sample(good, *cpu.allocator), cpu.queue, cpu.allocator,
                               cpu.allocator, output));
    // The frame decoded now is the undamaged stream, so nothing of the two failed pushes may
    // linger in the instance.
    EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
}

TEST(HdeDecoderCpuTest, UnreadableOrMismatchedFramesAndFailedAllocationsAreReported) {
    HdeFrames::CpuDevice cpu;
    constexpr std::uint32_t width = 64, height = 32;
    const auto stream = HdeFrames::encode(HdeFrames::picture(width, height, 1), width, height, 1);
    const auto instance = cpuInstance(HdeFrames::codings[1].text, width, height);
    struct Case {
        const char* what;
        std::vector<unsigned char> frame;
        const char* message;
    };
    // The first three frames fail while the context is created, each with its own code. The last
    // is a valid stream that opens normally and is only caught by comparing its size with the
    // clip's.
    const Case cases[] = {
        {"not a stream", std::vector<unsigned char>(100, 0x55), "Error creating HDE context, code: 4"},
        {"truncated", {stream.begin(), stream.begin() + 20}, "Error creating HDE context, code: 3"},
        // Coded 12-bit where the clip says 12-bit reverse.
        {"other coding", HdeFrames::encode(HdeFrames::picture(width, height, 0), width, height, 0),
         "Error creating HDE context, code: 2"},
        // The next transform reads the stored size: a smaller frame must not pass as the clip's picture.
        {"smaller frame", HdeFrames::encode(HdeFrames::picture(width, 16, 1), width, 16, 1),
         "HDE image size 64x16 differs from the stored size 64x32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<IAsyncSample> output;
        const Result result = instance->push(HdeFrames::sample(c.frame, *cpu.allocator), cpu.queue,
                                             cpu.allocator, cpu.allocator, output);
        EXPECT_EQ(result.code(), 1);
        EXPECT_STREQ(result.msg(), c.message);
        EXPECT_FALSE(output);
    }

    // The input has to be built before the allocator is told to refuse, because its own block
    // comes from that same allocator.
    const auto input = HdeFrames::sample(stream, *cpu.allocator);
    cpu.host->refuse = true;
    SharedPtr<IAsyncSample> output;
    const Result refused = instance->push(input, cpu.queue, cpu.allocator, cpu.allocator, output);
    // The allocator's message reaches the caller unchanged, with no text of the decoder around it.
    EXPECT_STREQ(refused.msg(), "no memory for the test");
    EXPECT_FALSE(output);
}

TEST(HdeDecoderCpuTest, AQueueOfAnotherKindDecodesOnTheInstancesOwnExecutor) {
    HdeFrames::CpuDevice cpu;
    constexpr std::uint32_t width = 48, height = 40;
    const auto picture = HdeFrames::picture(width, height, 2);
    const auto stream = HdeFrames::encode(picture, width, height, 2);
    const auto instance = cpuInstance(HdeFrames::codings[2].text, width, height);
    for (int frame = 0; frame < 2; ++frame) {
        SharedPtr<IAsyncSample> output;
        // The queue passed is empty, so the instance has no executor to borrow and must still
        // finish the frame before push() returns. The loop repeats this on one instance to show
        // that the fallback can be used again.
        ASSERT_TRUE(instance->push(HdeFrames::sample(stream, *cpu.allocator), {}, cpu.allocator, {}, output));
        EXPECT_EQ(HdeFrames::samplesOf(*output->memoryBlock()), picture);
    }
}

TEST(HdeDecoderCpuTest, FixedAnswersOfAnIntraCpuInstance) {
    const auto instance = cpuInstance(HdeFrames::codings[0].text, 4096, 2160);
    ASSERT_TRUE(instance);
    const auto cpu = Platform::Cpu::platformId();
    EXPECT_EQ(instance->typeId(),
              ZorvImageSdk::Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d"));
    // 4096 * 2160 pixels at two bytes each.
    EXPECT_EQ(instance->requiredOutputBufferSize(), 17'694'720u);
    EXPECT_EQ(instance->inputPlatformId(), cpu);
    EXPECT_EQ(instance->outputPlatformId(), cpu);
    EXPECT_EQ(instance->processingPlatformId(), cpu);
    EXPECT_EQ(instance->configurationHash(), 0u);
    EXPECT_EQ(instance->supportedInputAccessPoliciesCount(), 1u);
    EXPECT_EQ(instance->supportedInputAccessPolicy(0), 1u);
    // Index 3 lies beyond the count of 1 and still gets the same answer: the index makes no
    // difference.
    EXPECT_EQ(instance->supportedInputAccessPolicy(3), 1u);
    EXPECT_EQ(instance->inputAccessPolicy(), 1u);
    // The call reports success, yet the policy reads 1 afterwards as it did before. A caller must
    // read the policy back and not rely on the result.
    EXPECT_TRUE(instance->setInputAccessPolicy(ZorvImageSdk::Transform::AccessPolicyInPlace));
    EXPECT_EQ(instance->inputAccessPolicy(), 1u);
    EXPECT_EQ(instance->requiredInputBufferAlignment(), 1u);
    EXPECT_EQ(instance->requiredProcessingBufferSize(), 0u);
    EXPECT_FALSE(instance->hasTemporalDependencies());
    EXPECT_EQ(instance->displayPosition(), 0u);
    EXPECT_EQ(instance->renderDirection(), 0);

    SharedPtr<ZorvImageSdk::Transform::IReferencedSamplesIterator> iterator;
    ASSERT_TRUE(instance->seek(12, 1, iterator));
    ASSERT_TRUE(iterator);
    EXPECT_TRUE(iterator->empty());
    // 99 is a marker: an exhausted iterator returns false and must leave the caller's variable as
    // it was.
    std::uint64_t frame = 99;
    EXPECT_FALSE(iterator->next(frame));
    EXPECT_EQ(frame, 99u);

    int waits = 0;
    SharedPtr<Platform::ITaskFuture> future = ZorvImageSdk::makeShared<FinishedFuture>(Result(), waits);
    // The call takes the future away from the caller even though it returns an error, so the
    // pointer is empty afterwards despite the code 10.
    const Result release = instance->releasePrechargeFuture(future);
    EXPECT_FALSE(future);
    EXPECT_EQ(release.code(), 10);
    EXPECT_STREQ(release.msg(), "intra transform doesn't hold any precharge futures");
}
