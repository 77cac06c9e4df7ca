// Transform chain instances on a device: platform mapping, pixel sizes, queue cycling, letterbox
// output sizes, the decoder fallback to the CPU, early ends of temporal instances, and the adapters
// (library allocator as SDK allocator, several futures as one).
#include "Transform/ImageSdkTransformChain.h"
#include "../ErrorCapture.h"
#include "../LogCapture.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/MultiFuture.h"
#include "Transform/SdkAllocator.h"

#include <ZorvImageSdk/Testing.h>
#include <ZorvImageSdk/Transform/FakeTransformInstance.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace QorLib;
using namespace QorLib::Sdk;
using QorLib::Testing::errorMessage;
namespace Z = ZorvImageSdk;

namespace {

using InstancePtr = Z::SharedPtr<Z::Transform::ITransformInstance>;
using SamplePtr = ImageSdkTransformChain::SamplePtr;

// What every instance of a test chain saw.
struct Record {
    // Raw pointers kept only to tell queues apart; they hold no reference and are not dereferenced
    // here.
    std::vector<Z::Platform::ICommandQueueProvider*> queues;
    // Gains one entry for each instance that was really created, in order of creation, and goes on
    // growing when a chain is configured again.
    std::vector<std::array<Z::Types::UUID, 3>> created; // input, processing, output
    // Counted over all instances that share the record, so three instances and three frames make
    // nine.
    int pushes = 0;
    // The picture each instance writes (a boxed allocator wants the inner size).
    std::size_t widthBytes = 16, rows = 2;
};

// Stands in for a real transform and notes each push in the shared Record. The record is held by
// reference, and the tests declare the chain before it, so the record is destroyed first: a
// destructor added here must not touch m_record.
class RecordingInstance : public Z::Transform::FakeTransformInstance {
public:
    RecordingInstance(Record& record, Z::Types::UUID processing, bool temporal, bool yields)
        : m_record(record), m_processing(processing), m_temporal(temporal), m_yields(yields) {}
    Z::Types::UUID processingPlatformId() const override { return m_processing; }
    bool hasTemporalDependencies() const override { return m_temporal; }
    // The queue and the count are noted before the yield decision, so a push that returns no
    // picture is recorded as well. The second allocator is ignored. The output takes position,
    // rational and metadata from the input, while its block is only allocated and never filled
    // here, so tests may check sizes and identities but not picture content.
    Z::Result push(SamplePtr input, const Z::SharedPtr<Z::Platform::ICommandQueueProvider>& queue,
                   const Z::SharedPtr<Z::Platform::IMemoryAllocator>& allocator,
                   const Z::SharedPtr<Z::Platform::IMemoryAllocator>&, SamplePtr& output) override {
        m_record.queues.push_back(queue.get());
        ++m_record.pushes;
        // Success with an empty output is how an instance reports that it has taken the frame but
        // has nothing to pass on yet. It is not an error, so the caller has to test the sample as
        // well as the result.
        if (!m_yields) {
            output.reset();
            return Z::Result::ok();
        }
        // Writes a new block through the step's allocator, as real instances do.
        Z::SharedPtr<Z::Platform::IMemoryBlock> block;
        // Both are filled in by the allocator and then dropped, as nothing is written into the
        // block here.
        std::size_t pitch = 0, offset = 0;
        const Z::Result made =
            allocator->allocWithOffset(m_record.widthBytes, m_record.rows, pitch, offset, block);
        if (!made)
            return made;
        return Z::Transform::makeSample(input->position(), input->rational(), input->metadata(), block,
                                        output);
    }

private:
    Record& m_record;
    Z::Types::UUID m_processing;
    bool m_temporal;
    bool m_yields;
};

// One configurable fake for all chains. With the defaults it is a plain transform that runs on
// every platform and yields a picture on each push; the flags turn it into one that only works on
// the CPU, is temporal, or never yields.
class Abstraction : public Z::Object<Z::Transform::ITransformAbstraction> {
public:
    Abstraction(Record& record, Z::Types::UUID id = {}, bool cpuOnly = false, bool temporal = false,
                bool yields = true)
        : m_record(record), m_id(id), m_cpuOnly(cpuOnly), m_temporal(temporal), m_yields(yields) {}
    Z::Types::UUID transformId() const override { return m_id; }
    uint64_t configurationHash() const override { return 0; }
    bool hasTemporalDependencies() const override { return m_temporal; }
    std::size_t supportedPlatformsCount() const override { return 1; }
    const Z::Types::UUID& supportedPlatform(std::size_t) const override { return m_cpu; }
    // Says yes even when m_cpuOnly is set. The refusal then comes from
    // createPushTransformInstance, so a chain that wants to fall back has to react to a failed
    // creation and cannot rely on this answer.
    bool supportsPlatform(const Z::Types::UUID&) const override { return true; }
    bool supportsMemoryTransfer(const Z::Types::UUID&, const Z::Types::UUID&) const override { return true; }
    uint32_t processingComplexity() const override { return 1; }
    // The CPU-only refusal returns before the record is touched, so a failed attempt leaves no
    // entry in created. Tests that count entries therefore see just the instances the chain ended
    // up with.
    Z::Result createPushTransformInstance(const Z::Types::UUID& in, const Z::Types::UUID& processing,
                                          const Z::Types::UUID& out, uint64_t,
                                          InstancePtr& instance) override {
        if (m_cpuOnly && processing != m_cpu)
            return Z::Result(Z::Result::UnsupportedPlatform, "CPU only");
        m_record.created.push_back({in, processing, out});
        instance = Z::makeShared<RecordingInstance>(m_record, processing, m_temporal, m_yields);
        return Z::Result::ok();
    }
    uint64_t decompressionConfigHash(const Z::Types::UUID&) const override { return 0; }
    Z::Result createCpuDecompressionTransformInstance(const Z::Types::UUID&, InstancePtr&) override {
        return Z::Result(Z::Result::NotImplemented, "fake");
    }
    uint64_t renderConfigHash(const Z::Types::UUID&) const override { return 0; }
    Z::Result createGpuRenderTransformInstance(const Z::Types::UUID&, const Z::Types::UUID&,
                                               const Z::Types::UUID&, uint64_t, InstancePtr&) override {
        return Z::Result(Z::Result::NotImplemented, "fake");
    }

private:
    Record& m_record;
    Z::Types::UUID m_id;
    bool m_cpuOnly, m_temporal, m_yields;
    // A member rather than a temporary, because supportedPlatform returns a reference to it.
    Z::Types::UUID m_cpu = Z::Platform::Cpu::platformId();
};

// The initialisers name the height before the width: the picture is 1440 wide and 1080 high, which
// is also the inner size in the letterbox test. Each call makes a new object, which matters
// because configure changes the metadata it is given.
std::shared_ptr<StaticMetadata> rgbOutput(PixelFormat format = PixelFormat::RgbFloatInterleaved) {
    auto m = std::make_shared<StaticMetadata>();
    m->application.pixelFormat = format;
    m->imageSize.storedSize = {1080, 1440};
    m->imageSize.displayRect = {"", 1080, 0, 0, 1440};
    m->clipInfo.clipDuration = 10;
    return m;
}

SamplePtr inputSample(std::uint64_t frame) {
    Z::SharedPtr<Z::Platform::IMemoryBlock> block;
    Z::SharedPtr<Z::Platform::IComputeDevice> cpu;
    Z::deviceManager().createDevice(Z::Platform::Cpu::platformId(), 0, cpu);
    Z::SharedPtr<Z::Platform::IMemoryAllocator> allocator;
    cpu->createMemoryAllocator(1 << 20, allocator);
    // 32 bytes match the default picture of a Record, 16 bytes by 2 rows. The fake instances never
    // read them.
    allocator->alloc(32, block);
    SamplePtr sample;
    Z::Transform::makeSample(frame, {1, 25}, {}, block, sample);
    return sample;
}

// Makes and runs the package in one go, so frames pass strictly one after the other, as the tests
// on queue order need. An empty result means that the push ended early without an error. The
// metadata handed out is dropped; a test that wants it calls makeWorkPackage itself.
SamplePtr run(ImageSdkTransformChain& chain, std::uint64_t frame) {
    SamplePtr output;
    std::shared_ptr<StaticMetadata> metadata;
    chain.makeWorkPackage(frame)(inputSample(frame), output, metadata);
    return output;
}

// The n transforms are separate objects but write to the same record, so its counters cover the
// whole chain.
std::vector<ImageSdkTransformChain::AbstractionPtr> abstractions(Record& record, std::size_t n) {
    std::vector<ImageSdkTransformChain::AbstractionPtr> list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(Z::makeShared<Abstraction>(record));
    return list;
}

// For chains that process on Metal: one simulated device takes the place of hardware, so index 0
// exists on any machine.
class GpuChain : public ::testing::Test {
protected:
    void SetUp() override {
        Z::Testing::setSimulatedDevices(Z::Platform::Metal::platformId(), {Z::Testing::SimulatedDevice{}});
    }
    // The simulated devices are set through a free function and not through the fixture, so they
    // have to be cleared or later tests would find them.
    void TearDown() override { Z::Testing::reset(); }
};

} // namespace

TEST(ImageSdkTransformChainTest, MapsPlatformsAndPixelFormats) {
    EXPECT_EQ(toSdkPlatform(Platform::Cpu), Z::Platform::Cpu::platformId());
    EXPECT_EQ(toSdkPlatform(Platform::OpenCl), Z::Platform::OpenCl::platformId());
    EXPECT_EQ(toSdkPlatform(Platform::Metal), Z::Platform::Metal::platformId());
    EXPECT_EQ(toSdkPlatform(Platform::Cuda), Z::Platform::Cuda::platformId());
    EXPECT_EQ(errorMessage([] { toSdkPlatform(Platform::None); }), "No Platform");
    // The cast makes a value that is none of the named platforms. It is reported with another
    // error code than None, so callers can tell an unset platform from an unsupported one.
    EXPECT_EQ(errorMessage([] { toSdkPlatform(static_cast<Platform>(7)); }, ErrorCode::NOT_IMPLEMENTED),
              "Unknown Platform");

    // Bytes per pixel for the format values 1 to 11, looked up at v - 1. A format added to the
    // enum needs its entry here and a new upper bound in both loops.
    const std::uint8_t expected[] = {2, 4, 8, 8, 8, 8, 8, 16, 6, 12, 8};
    for (std::uint8_t v = 1; v <= 11; ++v)
        EXPECT_EQ(getPixelSize(static_cast<PixelFormat>(v)), expected[v - 1]) << int(v);
    // The two values just outside the valid range, one on each side.
    for (const std::uint8_t v : {0, 12})
        EXPECT_EQ(errorMessage([v] { getPixelSize(static_cast<PixelFormat>(v)); }), "Invalid PixelFormat");
}

TEST(ImageSdkTransformChainTest, RefusesToRunOrConfigureWithoutWhatItNeeds) {
    ImageSdkTransformChain chain;
    EXPECT_FALSE(chain.isConfigured());
    EXPECT_THROW(chain.hostInputAllocator(), std::out_of_range);
    // The lambda both makes and runs the package, so the test leaves open which of the two steps
    // refuses.
    EXPECT_EQ(errorMessage([&] { run(chain, 0); }, ErrorCode::UNKNOWN_ERROR),
              "No Transforms, missing config!");

    Record record;
    // An output allocator alone is not enough: the processing platform is still unset, and
    // configure fails with the message that toSdkPlatform gives for None.
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    EXPECT_EQ(errorMessage([&] { chain.configure(abstractions(record, 1), rgbOutput(), false); }),
              "No Platform");

    chain.setProcessingDevice(Platform::Cpu, 0, nullptr);
    // True although no configure has succeeded so far: it tells that the device and the output are
    // set, not that there are transforms to run.
    EXPECT_TRUE(chain.isConfigured());
    auto noFormat = rgbOutput();
    // Device and output are in place by now, so the missing pixel format is the one thing left to
    // complain about.
    noFormat->application.pixelFormat.reset();
    EXPECT_EQ(errorMessage([&] { chain.configure(abstractions(record, 1), noFormat, false); },
                           ErrorCode::INVALID_STATE),
              "Output metadata misses pixel format");
}

// The basic order of calls: processing device, output allocator, configure, then one work package
// per frame.
TEST(ImageSdkTransformChainTest, CpuChainPushesThroughEveryInstanceOnItsOneQueue) {
    ImageSdkTransformChain chain;
    Record record;
    chain.setProcessingDevice(Platform::Cpu, 0, nullptr);
    // No allocator is passed, yet the fake instances allocate through the one they are handed, so
    // the chain has to provide one for the CPU itself.
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    chain.configure(abstractions(record, 3), rgbOutput(), false);
    EXPECT_EQ(chain.renderPlatform(), Platform::Cpu);
    EXPECT_FALSE(chain.isTemporal());
    ASSERT_TRUE(chain.hostInputAllocator());

    for (std::uint64_t frame = 0; frame < 3; ++frame) {
        const SamplePtr out = run(chain, frame);
        ASSERT_TRUE(out);
        // Each instance copies the position from its input, so the frame number has to survive all
        // three steps.
        EXPECT_EQ(out->position(), frame);
    }
    // Three frames through three instances.
    EXPECT_EQ(record.pushes, 9);
    for (auto* queue : record.queues)
        EXPECT_EQ(queue, record.queues.front());
    const auto cpu = Z::Platform::Cpu::platformId();
    // Without a device nothing is transferred: input, processing and output are the CPU for the
    // middle instance as for the outer ones.
    for (const auto& platforms : record.created)
        EXPECT_EQ(platforms, (std::array<Z::Types::UUID, 3>{cpu, cpu, cpu}));
}

TEST_F(GpuChain, HandsOutTheThreeQueuesInTurnAndReusesThemWhileTheDeviceStays) {
    ImageSdkTransformChain chain;
    Record record;
    chain.setProcessingDevice(Platform::Metal, 0, nullptr);
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    chain.configure(abstractions(record, 1), rgbOutput(), false);
    for (std::uint64_t frame = 0; frame < 4; ++frame)
        ASSERT_TRUE(run(chain, frame));
    // One instance and four frames give four entries. This is an ASSERT because the lines below
    // index into the list.
    ASSERT_EQ(record.queues.size(), 4u);
    EXPECT_NE(record.queues[0], record.queues[1]);
    EXPECT_NE(record.queues[1], record.queues[2]);
    EXPECT_NE(record.queues[0], record.queues[2]);
    // The fourth push wraps round: index 3 modulo 3 queues is the first one again.
    EXPECT_EQ(record.queues[3], record.queues[0]);

    // The same device again keeps the queues (and restarts nothing); the cycle goes on.
    chain.configure(abstractions(record, 1), rgbOutput(), false);
    ASSERT_TRUE(run(chain, 4));
    // Fifth push over both configurations: 4 modulo 3 is 1, so it gets the second queue. A chain
    // that began the cycle anew would hand out queues[0], and one that made new queues would match
    // neither.
    EXPECT_EQ(record.queues[4], record.queues[1]);

    // The last instance hands its output to the CPU sink; the first takes its input from the CPU.
    const auto cpu = Z::Platform::Cpu::platformId();
    const auto metal = Z::Platform::Metal::platformId();
    // The single instance is first and last at once, so both its ends are on the CPU and only the
    // processing is on Metal.
    EXPECT_EQ(record.created.back(), (std::array<Z::Types::UUID, 3>{cpu, metal, cpu}));
    // Input is read into pinned host memory, which is not the chain's CPU allocator.
    EXPECT_TRUE(chain.hostInputAllocator());
}

TEST_F(GpuChain, DecodesHdeOnTheCpuWhenTheDeviceCannotAndSaysSoOnce) {
    // Said once a process: run again in the same one (--gtest_repeat), the test finds it said.
    static int runs = 0;
    const bool firstRun = runs++ == 0;
    // Has to exist before the first configure, since that call writes the line counted below.
    Testing::LogCapture log;
    ImageSdkTransformChain chain;
    Record record;
    chain.setProcessingDevice(Platform::Metal, 0, nullptr);
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    // The transform id marks the first entry as the HDE decoder, and the flag makes it refuse
    // Metal. The second entry is a plain transform that stays on the device.
    std::vector<ImageSdkTransformChain::AbstractionPtr> list{
        Z::makeShared<Abstraction>(record, HdeDecoder::hdeDecoderTransformId(), true),
        Z::makeShared<Abstraction>(record)};
    chain.configure(list, rgbOutput(), false);
    chain.configure(list, rgbOutput(), false);

    const auto cpu = Z::Platform::Cpu::platformId();
    const auto metal = Z::Platform::Metal::platformId();
    // Two configurations of two instances each. The decoder's refused attempts on Metal are not
    // recorded.
    ASSERT_EQ(record.created.size(), 4u);
    // The decoder runs wholly on the CPU, so the next instance has to take its input from there
    // while still processing on Metal.
    EXPECT_EQ(record.created[0], (std::array<Z::Types::UUID, 3>{cpu, cpu, cpu}));
    EXPECT_EQ(record.created[1], (std::array<Z::Types::UUID, 3>{cpu, metal, cpu}));
    int fallbackLines = 0;
    // Counts exact matches, so other log lines do no harm, but a changed wording makes the count
    // zero.
    for (const auto& [level, text] : log.lines)
        fallbackLines += text ==
                         "[QorLib] Couldn't create HDE decoder for this platform, falling back to CPU "
                         "decoding.";
    EXPECT_EQ(fallbackLines, firstRun ? 1 : 0);

    // Any other transform that cannot run on the device fails the configuration.
    std::vector<ImageSdkTransformChain::AbstractionPtr> other{
        Z::makeShared<Abstraction>(record, Z::Types::UUID{}, true)};
    // Same refusal as before, but without the decoder's id there is no second try. The text after
    // the colon is the message of the SDK result.
    EXPECT_EQ(errorMessage([&] { chain.configure(other, rgbOutput(), false); }, ErrorCode::UNKNOWN_ERROR),
              "Couldn't create SDK transform: CPU only");
}

TEST(ImageSdkTransformChainTest, LetterboxSetsTheDisplayOrTheStoredSize) {
    // Outer frame first, then the picture inside it: 1440 x 1080 within 1920 x 1080 leaves 480
    // columns for the bars.
    const Letterbox box{1920, 1080, 1440, 1080};
    struct Case {
        bool soft;
        std::int64_t storedWidth, displayWidth;
    };
    // Both widths start at 1440. The soft box leaves the stored pixels alone and only widens the
    // display to 1920; the other one really stores 1920 columns and keeps 1440 as the display
    // width.
    for (const Case c : {Case{true, 1440, 1920}, Case{false, 1920, 1440}}) {
        SCOPED_TRACE(c.soft);
        ImageSdkTransformChain chain;
        Record record;
        // The instance writes just the inner picture, 17280 bytes in each of 1080 rows. That is
        // 18662400 bytes, against 24883200 for the full frame that the hard box must allocate.
        record.widthBytes = 1440 * 12;
        record.rows = 1080;
        chain.setProcessingDevice(Platform::Cpu, 0, nullptr);
        chain.setOutputAllocator(nullptr, Platform::Cpu);
        // Set before configure, since that is where the box ends up in the metadata sizes.
        chain.setLetterbox(box);
        auto metadata = rgbOutput();
        chain.configure(abstractions(record, 1), metadata, c.soft);
        EXPECT_EQ(metadata->imageSize.storedSize.width, c.storedWidth);
        EXPECT_EQ(metadata->imageSize.displayRect.width, c.displayWidth);
        EXPECT_EQ(metadata->imageSize.storedSize.height, 1080);
        std::shared_ptr<StaticMetadata> handedOut;
        SamplePtr out;
        chain.makeWorkPackage(0)(inputSample(0), out, handedOut);
        ASSERT_TRUE(out);
        // Compares pointers: the package hands out the very object that configure adjusted, not a
        // copy.
        EXPECT_EQ(handedOut, metadata);
        // Boxed pixels: the block answers for the whole outer frame of 1920 x 1080 floats.
        if (!c.soft)
            EXPECT_EQ(out->memoryBlock()->size(), 1920u * 1080u * 12u);
    }
}

TEST(ImageSdkTransformChainTest, AycbcrBarsAreFilledWithVideoBlack) {
    ImageSdkTransformChain chain;
    Record record;
    // Two inner pixels of 8 bytes; the record's default of two rows already fits the inner height.
    record.widthBytes = 2 * 8;
    chain.setProcessingDevice(Platform::Cpu, 0, nullptr);
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    // Two columns of a four pixel wide frame belong to the bars, so the first pixel of the block
    // is bar and not picture. The fake instance writes no pixels, so the value read below must
    // come from the chain's own fill.
    chain.setLetterbox(Letterbox{4, 2, 2, 2});
    auto metadata = rgbOutput(PixelFormat::AycbcrUShortInterleaved);
    chain.configure(abstractions(record, 1), metadata, false);
    const SamplePtr out = run(chain, 0);
    ASSERT_TRUE(out);
    std::uint64_t first = 0;
    // One whole pixel is 8 bytes. Copying avoids reading the block through a pointer of another
    // type.
    std::memcpy(&first, out->memoryBlock()->data(), sizeof(first));
    // On a little-endian host the four 16-bit values lie in memory as 0xFFFF, 0x0010, 0x8080,
    // 0x8080.
    EXPECT_EQ(first, 0x808080800010FFFFULL);
}

TEST(ImageSdkTransformChainTest, TemporalInstanceStillCollectingEndsThePushEarly) {
    ImageSdkTransformChain chain;
    Record record;
    chain.setProcessingDevice(Platform::Cpu, 0, nullptr);
    chain.setOutputAllocator(nullptr, Platform::Cpu);
    // The first instance is temporal and never yields; the second is an ordinary one that must not
    // be reached.
    std::vector<ImageSdkTransformChain::AbstractionPtr> list{
        Z::makeShared<Abstraction>(record, Z::Types::UUID{}, false, true, false),
        Z::makeShared<Abstraction>(record)};
    chain.configure(list, rgbOutput(), false);
    // One temporal instance is enough to make the whole chain temporal.
    EXPECT_TRUE(chain.isTemporal());
    EXPECT_FALSE(run(chain, 3));
    // Only the first instance was pushed. Passing the empty sample on would make the second one
    // dereference a null input.
    EXPECT_EQ(record.pushes, 1);
}

namespace {

class LibraryBlock : public IMemBlock {
public:
    // The parentheses choose the vector's count constructor, which gives n zeroed bytes; braces
    // would mean a list of elements.
    explicit LibraryBlock(std::size_t n) : bytes(n) {}
    Platform platform() const override { return Platform::Cpu; }
    QorLib::span<const std::uint8_t> span() const override { return bytes; }
    QorLib::span<std::uint8_t> span() override { return bytes; }
    // The memory is reached through span() alone.
    const void* deviceData() const override { return nullptr; }
    std::vector<std::uint8_t> bytes;
};

class LibraryAllocator : public IMemAllocator {
public:
    Platform platform() const override { return Platform::Cpu; }
    std::unique_ptr<IMemBlock> alloc(std::size_t size) override {
        // An arbitrary limit that gives the test a way to make the library side throw.
        if (size > 1000)
            QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR, "too big for the test");
        return std::make_unique<LibraryBlock>(size);
    }
    std::unique_ptr<IMemBlock> allocPitched(std::size_t width, std::size_t height,
                                            std::size_t& pitch) override {
        // Padding makes the pitch differ from the width, so a test can see that the pitch is
        // passed on and not made up from the width.
        pitch = width + 4;
        return alloc(pitch * height);
    }
};

// A future whose status is fixed: wait() returns at once with the same status, even for a running
// one, and counts the calls.
class Future : public Z::Object<Z::Platform::ITaskFuture> {
public:
    // In s(s) the outer name is the member and the inner one the parameter.
    explicit Future(Z::Platform::TaskStatus s) : s(s) {}
    Z::Platform::TaskStatus status() const override { return s; }
    Z::Result error() const override {
        return s == Z::Platform::TaskFailed ? Z::Result(Z::Result::GeneralError, "device fault")
                                            : Z::Result();
    }
    Z::Platform::TaskStatus wait() override {
        ++waits;
        return s;
    }
    Z::Platform::TaskStatus s;
    int waits = 0;
};

} // namespace

TEST(ImageSdkTransformChainTest, LibraryAllocatorServesTheSdkWithoutThrowingAcrossIt) {
    // The constructor may still throw, as the library creates the adapter; from then on failures
    // have to come back as a Result.
    EXPECT_EQ(errorMessage([] { SdkAllocator(nullptr); }, ErrorCode::INVALID_ARGUMENT),
              "qorAllocator must not be nullptr.");
    auto allocator = Z::makeShared<SdkAllocator>(std::make_shared<LibraryAllocator>());
    EXPECT_EQ(allocator->platformId(), Z::Platform::Cpu::platformId());

    Z::SharedPtr<Z::Platform::IMemoryBlock> block;
    ASSERT_TRUE(allocator->allocAligned(100, 4096, block));
    // The size asked for, not one rounded up to the alignment.
    EXPECT_EQ(block->size(), 100u);
    EXPECT_EQ(block->platformData(Z::Platform::Cpu::platformId()), block->data());
    // Memory of the CPU has no pointer to offer for another platform, so the answer is null and
    // not the host address.
    EXPECT_EQ(block->platformData(Z::Platform::Metal::platformId()), nullptr);

    // The offset starts at a value that cannot be right, which proves that the adapter writes the
    // zero itself.
    std::size_t pitch = 0, offset = 99;
    ASSERT_TRUE(allocator->allocWithOffset(10, 3, pitch, offset, block));
    EXPECT_EQ(pitch, 14u);
    EXPECT_EQ(offset, 0u);
    // The padded pitch counts: (10 + 4) x 3 = 42 bytes.
    EXPECT_EQ(block->size(), 42u);

    // 5000 is over the limit of the test allocator, which throws. The adapter has to turn that
    // into a failed Result that keeps the text.
    const Z::Result refused = allocator->alloc(5000, block);
    EXPECT_FALSE(refused);
    EXPECT_STREQ(refused.msg(), "too big for the test");
    EXPECT_EQ(block->size(), 42u); // untouched
}

TEST(ImageSdkTransformChainTest, SeveralFuturesReportLikeOne) {
    using S = Z::Platform::TaskStatus;
    struct Case {
        // The states of the joined futures, then the status before waiting, the status wait()
        // returns, and whether error() reports a failure.
        std::vector<S> states;
        S status, waited;
        bool fails;
    };
    // In the third case a running future hides the failed one from status(), and only wait()
    // brings the failure out as a status. error() is checked before the wait and must report it
    // already.
    const Case cases[] = {
        {{}, Z::Platform::TaskFinished, Z::Platform::TaskFinished, false},
        {{Z::Platform::TaskFinished, Z::Platform::TaskFinished},
         Z::Platform::TaskFinished,
         Z::Platform::TaskFinished,
         false},
        {{Z::Platform::TaskRunning, Z::Platform::TaskFailed},
         Z::Platform::TaskRunning,
         Z::Platform::TaskFailed,
         true},
        {{Z::Platform::TaskFailed, Z::Platform::TaskFinished},
         Z::Platform::TaskFailed,
         Z::Platform::TaskFailed,
         true},
    };
    for (const Case& c : cases) {
        std::vector<MultiFuture::FuturePtr> futures;
        // Gives access to the wait counters; the futures list keeps the objects alive.
        std::vector<Future*> raw;
        for (const S s : c.states) {
            auto f = Z::makeShared<Future>(s);
            raw.push_back(f.get());
            futures.push_back(f);
        }
        // Added to every case, so the first one joins a single absent future.
        futures.push_back({}); // an absent future counts as finished
        MultiFuture joined(futures);
        EXPECT_EQ(joined.status(), c.status);
        // A Result converts to true when there is no error, hence the negation.
        EXPECT_EQ(bool(joined.error()), !c.fails);
        EXPECT_EQ(joined.wait(), c.waited);
        for (Future* f : raw)
            EXPECT_EQ(f->waits, 1); // every future is waited on, also after a failure
    }
}
