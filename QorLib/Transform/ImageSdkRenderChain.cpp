// The three-thread render pipeline: read, render and write, joined by closable queues.
#include "Transform/ImageSdkRenderChain.h"
#include "Input/AudioMemory.h"
#include "Logger.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"
#include "Metadata/Sdk/DynamicSdkConverter.h"
#include "Metadata/Sdk/ZorvRawPrechargeCalculator.h"
#include "Result.h"
#include "Transform/ImageSdkConfig.h"
#include "Transform/ImageSdkTransformChain.h"
#include "Transform/QorMemBlock.h"
#include "Transform/RenderOutput.h"
#include "Utils/MessageQueue.h"
#include "Utils/Rational.h"
#include "Utils/Semaphore.h"

#include <ZorvImageSdk/Result.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace QorLib::Sdk {

namespace Z = ZorvImageSdk;

namespace {

using SamplePtr = ImageSdkTransformChain::SamplePtr;

// Limits how many target frames may be between the start of their reading and the end of their
// writing. Precharge frames and markers do not count.
constexpr int framesInFlight = 3;

// A request stands for count frames starting at first, step apart: first 10, count 3 and step -2
// give 10, 8, 6. With sync set it is a marker instead, and only waitId matters.
struct ProcessRequest {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::int64_t step = 0;
    bool sync = false;
    // Which wait a marker belongs to, so that a marker that outlived a clearing releases no later wait.
    std::uint64_t waitId = 0;
    // The clearing generation the request was pushed in: one popped just before a clearing is
    // dropped as well, however late the read thread looks at it.
    std::int32_t generation = 0;
};

// Frame is a picture to be written, Sync a marker that passes through all stages behind the frames
// before it, and Precharge a frame read only for the sake of a later target, which must yield no
// output.
enum class Token : std::uint8_t { Frame = 0, Sync = 1, Precharge = 2 };

// One unit of work on its way through the render and write queues. It can be moved but not copied,
// because it may hold a place in the semaphore that must be given back exactly once.
struct FrameData {
    std::uint64_t frame = 0; // the target frame; a marker's wait id
    Token token = Token::Frame;
    // The clearing generation of the request the frame was read for: a frame that was between two
    // stages while the queues were cleared is dropped by the next stage, so that no frame is written
    // after an earlier one of its request was dropped.
    std::int32_t generation = 0;
    std::unique_ptr<DynamicMetadata> dynamicMetadata;
    // Points to the semaphore while the item holds a place in it, and is null for markers and
    // precharge frames. Destroying the item frees the place, whether the frame was written,
    // dropped or failed.
    Semaphore* slot = nullptr;
    SamplePtr input;
    SamplePtr output;
    std::shared_ptr<StaticMetadata> outputMetadata;
    std::vector<span<const std::uint8_t>> audio;
    std::unique_ptr<std::uint8_t[]> audioBuffer;
    ImageSdkTransformChain::WorkFunction workPackage;

    FrameData() = default;
    // The member initialisers run before the body, so slot is null here and the releaseSlot inside
    // the assignment has nothing to give back.
    FrameData(FrameData&& other) noexcept { *this = std::move(other); }
    FrameData& operator=(FrameData&& other) noexcept {
        if (this != &other) {
            // A place held so far must be freed before the pointer is overwritten, or the pipeline
            // would run with one frame less from then on.
            releaseSlot();
            frame = other.frame;
            token = other.token;
            generation = other.generation;
            dynamicMetadata = std::move(other.dynamicMetadata);
            // The source gives up its pointer, so its destructor does not free the same place a
            // second time.
            slot = std::exchange(other.slot, nullptr);
            input = std::move(other.input);
            output = std::move(other.output);
            outputMetadata = std::move(other.outputMetadata);
            audio = std::move(other.audio);
            audioBuffer = std::move(other.audioBuffer);
            workPackage = std::move(other.workPackage);
        }
        return *this;
    }
    ~FrameData() { releaseSlot(); }

    void releaseSlot() {
        if (slot)
            std::exchange(slot, nullptr)->release();
    }
};

// A host buffer larger than the frame, shown to the SDK with exactly the frame's size.
class ReducedMemBlock : public Z::Object<Z::Platform::IMemoryBlock> {
public:
    // Shares ownership of the larger block and forwards everything but the size. A frame of
    // 10,000,000 bytes in a block of 12,582,912 is thus reported as 10,000,000 bytes.
    ReducedMemBlock(Z::SharedPtr<Z::Platform::IMemoryBlock> block, std::size_t size)
        : m_block(std::move(block)), m_size(size) {}
    Z::Types::UUID platformId() const override { return m_block->platformId(); }
    std::size_t size() const override { return m_size; }
    const void* data() const override { return std::as_const(*m_block).data(); }
    void* data() override { return m_block->data(); }
    void* platformData(const Z::Types::UUID& platform) const override {
        return m_block->platformData(platform);
    }

private:
    Z::SharedPtr<Z::Platform::IMemoryBlock> m_block;
    std::size_t m_size;
};

// Every kind of exception as a library result, so none is lost on a render thread.
Result toResult(std::exception_ptr error) {
    // Rethrowing is the way to get at the type behind an exception_ptr. An ErrorValue keeps its
    // own code, which matters to the loops: they tell a shutdown from a failure by END_OF_LIFE.
    try {
        std::rethrow_exception(error);
    } catch (const ErrorValue& e) {
        return e;
    } catch (const Z::Result& e) {
        return Result(ErrorCode::UNKNOWN_ERROR, e.msg(), __FILE__, __LINE__);
    } catch (const std::exception& e) {
        return Result(ErrorCode::UNKNOWN_EXCEPTION, e.what(), __FILE__, __LINE__);
    } catch (...) {
        return Result(ErrorCode::UNKNOWN_EXCEPTION, "unknown exception on a render thread", __FILE__,
                      __LINE__);
    }
}

// Library errors are sorted out first, so that true is left for exceptions of the standard library
// kind. renderLoop uses this only to decide on a log line.
bool isStandardException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorValue&) {
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Holds the configuration's lock for a scope, so that it is also given back when an exception
// leaves the scope.
class ConfigLock {
public:
    explicit ConfigLock(ImageSdkConfig& config) : m_config(config) { m_config.lock(); }
    ~ConfigLock() { m_config.unlock(); }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

private:
    ImageSdkConfig& m_config;
};

} // namespace

struct ImageSdkRenderChain::Impl {
    explicit Impl(ImageSdkConfig& config) : config(config) {}

    Semaphore semaphore{framesInFlight};
    std::shared_ptr<IAsyncErrorHandler> errorHandler;
    std::unique_ptr<StaticMetadata> inputMetadata;
    // The metadata the sink was last opened with. It is replaced only after a successful open, and
    // read and written under setupMutex.
    std::shared_ptr<StaticMetadata> finalMetadata;
    // Empty means that buffers are allocated with the exact frame size. A value is the size used
    // for all frames so far and grows when a larger frame arrives; 0 makes the first frame set it.
    std::optional<std::uint64_t> hostBufferSize;
    ImageSdkConfig& config;
    std::shared_ptr<Input::IClipSource> source;
    Rational frameRate{1, 1};
    MessageQueue<ProcessRequest> processQueue;
    std::thread readThread;
    std::mutex readMutex;
    ZorvRawPrechargeCalculator prechargeCalculator;
    ImageSdkTransformChain transformChain;
    MessageQueue<FrameData> renderQueue;
    std::thread renderThread;
    MessageQueue<FrameData> writeQueue;
    std::thread writeThread;
    mutable std::mutex setupMutex;
    std::mutex writeMutex;
    std::shared_ptr<Output::IClipSink> sink;
    std::atomic<bool> hasSink{false};
    // Index of the next frame handed to a sink, raised only in writeOne under writeMutex. It
    // counts pictures in the order written and has nothing to do with their frame numbers in the
    // clip.
    std::uint64_t writtenFrames = 0;
    std::mutex waitMutex;
    std::condition_variable waitCondition;
    // True while a thread is blocked in wait. Together with waitId and ended it is guarded by
    // waitMutex.
    bool waiting = false;
    std::uint64_t waitId = 0;
    // Set when any stage has ended: no marker can pass any more, so no wait may block.
    bool ended = false;
    // Raised by every clearing. Requests and frames carry the value from when they were made, and
    // a stage drops those whose value is no longer current.
    std::atomic<std::int32_t> generation{0};
    // Set by whatever changes source, sink or device, and taken by the read thread before the next
    // frame, so several changes in a row cost one reconfiguration.
    std::atomic<bool> reconfigureRequested{false};

    void report(const Result& result) {
        // The local copy keeps the handler alive for the length of the call. Without a handler the
        // result is dropped.
        if (const auto handler = errorHandler)
            handler->reportAsyncError(result);
    }

    // Without an argument whoever waits is released, as after a clearing. With one, only the
    // matching wait is: if a clearing ended wait 4 and its marker still arrives while wait 5
    // blocks, 4 differs from 5 and nothing happens.
    void releaseWaiters(std::optional<std::uint64_t> onlyWait = std::nullopt) {
        {
            std::lock_guard lock(waitMutex);
            if (onlyWait && *onlyWait != waitId)
                return;
            waiting = false;
        }
        waitCondition.notify_all();
    }

    void stageEnded() {
        {
            std::lock_guard lock(waitMutex);
            ended = true;
            waiting = false;
        }
        waitCondition.notify_all();
    }

    // Emptying the queues misses what a stage has just popped, so the generation is raised too and
    // the next check drops such items. The waiters are released at the end because their marker
    // may have been among the discarded items. Other threads call this as well as the three
    // stages.
    void clearProcessingQueue() {
        processQueue.clear();
        ++generation;
        renderQueue.clear();
        writeQueue.clear();
        releaseWaiters();
    }

    void enforceInitialized() {
        if (!isInitialized())
            QORLIB_THROW(ErrorCode::INVALID_STATE, "RenderChain incomplete");
    }

    // Runs under the configuration's lock, which is taken after setupMutex: the sink's presence is
    // therefore kept in a flag of its own instead of reading the pointer under setupMutex.
    bool isInitialized() { return source && transformChain.isConfigured() && hasSink; }

    bool tryConfigureRenderChain(std::int64_t frame) {
        // writeMutex keeps the write thread from pushing into the sink while it is closed and
        // reopened, readMutex covers the calculator and frame rate, setupMutex the sink pointer.
        // The configuration's lock comes last, as in the setters.
        std::scoped_lock locks(writeMutex, readMutex, setupMutex);
        ConfigLock configLock(config);
        if (!source || !transformChain.isConfigured() || !sink)
            return false;
        try {
            // The order matters: the output format is settled before the metadata and the SDK
            // objects are made from the configuration, isTemporal is asked after the transform
            // chain has been set up, and the sink is opened last with the finished metadata.
            sink->close();
            setBestPixelFormat(config, *sink);
            auto metadata =
                std::make_shared<StaticMetadata>(buildOutputMetadata(config, *inputMetadata, frame));
            const auto abstractions = config.createSdkAbstracts();
            transformChain.configure(abstractions, metadata, sink->supportsSoftLetterbox());
            prechargeCalculator.configure(source->frameCount(), transformChain.isTemporal());
            frameRate = stringToRational(metadata->projectRate.timebase);
            sink->open(*metadata);
            finalMetadata = std::move(metadata);
            return true;
        } catch (...) {
            const Result result = toResult(std::current_exception());
            report(result);
            QORLIB_LOG(LogLevel::Warning, "Couldn't configure ZorvImageSdk: " << result.msg());
            return false;
        }
    }

    // Takes the acquired slot (or none) first, so that every failure below gives it back.
    void readFrameData(Input::IClipSource& clip, std::uint64_t f, std::uint64_t target, Semaphore* slot,
                       bool precharge, std::int32_t requestGeneration) {
        FrameData item;
        item.slot = slot;
        item.frame = target;
        item.token = precharge ? Token::Precharge : Token::Frame;
        item.generation = requestGeneration;

        const std::uint64_t size = clip.imageDataSize(f);
        std::uint64_t bufferSize = size;
        Z::SharedPtr<Z::Platform::IMemoryAllocator> allocator;
        Rational rate{1, 1};
        {
            // Everything that depends on the current set-up is collected in one locked step;
            // allocating and reading the picture, which may take long, happen outside the lock.
            std::lock_guard lock(readMutex);
            if (hostBufferSize) {
                // Grows by a quarter and rounds up to a multiple of 0x100000 bytes, so slightly
                // larger frames do not force a new size each time. For 10,000,000 bytes,
                // 12,500,000 is rounded up to 12,582,912, which then also serves a frame of
                // 12,000,000.
                if (*hostBufferSize < size)
                    hostBufferSize = (size + size / 4 + 0xFFFFF) & ~std::uint64_t{0xFFFFF};
                bufferSize = *hostBufferSize;
            }
            item.workPackage = transformChain.makeWorkPackage(target);
            allocator = transformChain.hostInputAllocator();
            prechargeCalculator.push(f);
            rate = frameRate;
        }

        Z::SharedPtr<Z::Platform::IMemoryBlock> block;
        const Z::Result allocated = allocator->alloc(static_cast<std::size_t>(bufferSize), block);
        if (!allocated || !block)
            QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR, "Couldn't alloc host memory: " << allocated.msg());
        // The clip and the SDK must see the true frame size, not the larger allocation, so the
        // block is wrapped before it is passed on.
        if (bufferSize > size) {
            auto reduced = Z::makeShared<ReducedMemBlock>(block, static_cast<std::size_t>(size));
            if (!reduced)
                QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR, "Couldn't alloc host memory: out of memory");
            block = std::move(reduced);
        }

        item.dynamicMetadata = std::make_unique<DynamicMetadata>();
        std::vector<span<std::uint8_t>> audioSpans;
        // A precharge frame is not written, so its sound is not read and the span list stays
        // empty.
        if (!precharge) {
            Input::AudioMemory audio(clip, f);
            audioSpans = std::move(audio.spans);
            // The spans point into this memory, so the item takes it over and keeps it until the
            // sink has had the frame.
            item.audioBuffer = std::move(audio.buffer);
        }
        clip.frameData(f, span<std::uint8_t>(static_cast<std::uint8_t*>(block->data()), block->size()),
                       span<span<std::uint8_t>>(audioSpans.data(), audioSpans.size()), *item.dynamicMetadata);
        item.audio.assign(audioSpans.begin(), audioSpans.end());

        MetaElementPtr element;
        // Converts the metadata that frameData has just filled in, so this must come after that
        // call. An essence type outside the three groups cannot be turned into a sample and ends
        // the frame with INVALID_STATE.
        switch (clip.imageEssenceType()) {
        case ImageEssenceType::ZorvRaw:
        case ImageEssenceType::ZorvRawHde:
            element = DynamicIMetaElementConverter::toIMetaElement(
                DynamicSdkConverter::toZorvRawFrameCaptureSet(*item.dynamicMetadata));
            break;
        case ImageEssenceType::ZorvCoreCbe:
        case ImageEssenceType::ZorvCoreVbe:
            element = DynamicIMetaElementConverter::toIMetaElement(
                DynamicSdkConverter::toZorvCoreFrameCaptureSet(*item.dynamicMetadata));
            break;
        case ImageEssenceType::ProRes:
            element = DynamicIMetaElementConverter::toIMetaElement(
                DynamicSdkConverter::toVideoFrameCaptureSet(*item.dynamicMetadata));
            break;
        default:
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "ImageSdkRenderChain::Impl::readFrameData() called for unexpected video codec");
        }

        // The SDK's rational is the frame duration, the inverse of the rate.
        const Z::Types::Rational duration{static_cast<std::int64_t>(rate.denominator()), rate.numerator()};
        if (!Z::Transform::makeSample(f, duration, element, block, item.input))
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "SDK::makeSample failed");
        // From here the render stage owns the item. If this or an earlier step throws, the local
        // item is destroyed and frees its slot.
        renderQueue.push(std::move(item));
    }

    void readLoop() {
        try {
            for (;;) {
                const ProcessRequest request = processQueue.pop();
                // The marker takes the same way as the frames, so it reaches the write thread
                // after the frames of earlier requests. It carries no generation, since the other
                // stages handle it before they look at that.
                if (request.sync) {
                    FrameData marker;
                    marker.token = Token::Sync;
                    marker.frame = request.waitId;
                    renderQueue.push(std::move(marker));
                    continue;
                }
                const std::int32_t requestGeneration = request.generation;
                std::shared_ptr<Input::IClipSource> clip;
                {
                    // setClipSource replaces the source under the same lock. The copied pointer
                    // keeps the clip alive until this request is done, even if another clip is set
                    // meanwhile.
                    ConfigLock lock(config);
                    clip = source;
                }
                if (!clip)
                    continue;
                std::uint64_t frame = request.first;
                // The unsigned addition wraps, so a negative step walks backwards: from 10 with
                // step -2, adding 2^64 - 2 gives 8.
                for (std::uint64_t i = 0; i < request.count;
                     ++i, frame += static_cast<std::uint64_t>(request.step)) {
                    // Blocks while three frames are under way, until the write stage finishes one
                    // or a queued one is dropped.
                    semaphore.acquire();
                    Semaphore* slot = &semaphore;
                    // Tested after acquire, because the queues may have been cleared while the
                    // thread was blocked. No item holds the place yet, so it is given back by
                    // hand.
                    if (generation != requestGeneration) {
                        slot->release();
                        break;
                    }
                    // The flag is taken before the work begins, so a change made during the
                    // configuration sets it again and is picked up at the next frame.
                    if (reconfigureRequested.exchange(false) &&
                        !tryConfigureRenderChain(static_cast<std::int64_t>(frame))) {
                        clearProcessingQueue();
                        // Put back, so that the next request tries the configuration again instead
                        // of rendering with a chain that was not set up.
                        reconfigureRequested = true;
                        slot->release();
                        break;
                    }
                    try {
                        std::vector<std::uint64_t> precharges;
                        {
                            // The list is copied because readFrameData locks readMutex itself,
                            // which would deadlock if it were still held here.
                            std::lock_guard lock(readMutex);
                            if (prechargeCalculator.enabled) {
                                prechargeCalculator.planTarget(frame);
                                precharges = prechargeCalculator.precharges;
                            }
                        }
                        // The list is walked from its end, and the target follows last. Were it to
                        // hold 9, 8 for target 10, the frames would be read as 8, 9, 10.
                        for (auto p = precharges.rbegin(); p != precharges.rend(); ++p)
                            readFrameData(*clip, *p, frame, nullptr, true, requestGeneration);
                        // The exchange hands the slot to the item and clears the local pointer, so
                        // the handler below frees it only if the failure came earlier, while
                        // reading a precharge.
                        readFrameData(*clip, frame, frame, std::exchange(slot, nullptr), false,
                                      requestGeneration);
                    } catch (...) {
                        if (slot)
                            slot->release();
                        const Result result = toResult(std::current_exception());
                        // Only a closed queue or semaphore ends the thread. After any other error
                        // the rest of the work is dropped and the loop waits for the next request.
                        if (result.errorCode() == ErrorCode::END_OF_LIFE)
                            throw;
                        report(result);
                        clearProcessingQueue();
                        break;
                    }
                }
            }
        } catch (...) {
            // END_OF_LIFE: a queue or the semaphore was closed, the pipeline is shutting down.
        }
        // Closing the stage's own input as well as the next queue ends both neighbours: the render
        // stage finds its queue closed, and nobody can push requests that no thread would read.
        processQueue.close();
        semaphore.close();
        renderQueue.close();
        stageEnded();
    }

    void renderOne(FrameData& item) {
        SamplePtr output;
        std::shared_ptr<StaticMetadata> outputMetadata;
        item.workPackage(std::move(item.input), output, outputMetadata);
        // No output is the expected result for a precharge and an error for a target; an output
        // for a precharge is refused just below.
        if (!output) {
            if (item.token == Token::Precharge)
                return;
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "internal error: PrechargeToken not set");
        }
        if (item.token != Token::Frame)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "internal error: Token has invalid value");
        // The metadata the SDK attached to the output is written into the item's own, so the sink
        // receives the values that belong to the processed picture.
        if (const auto element = output->metadata())
            DynamicSdkConverter::toDynamicMetadata(
                DynamicIMetaElementConverter::toUncompressedFrameCaptureSet(*element), *item.dynamicMetadata);
        item.output = std::move(output);
        item.outputMetadata = std::move(outputMetadata);
        // The slot travels on with the item. A precharge item or a dropped one ends in renderLoop
        // instead.
        writeQueue.push(std::move(item));
    }

    void renderLoop() {
        try {
            for (;;) {
                FrameData item = renderQueue.pop();
                try {
                    if (item.token == Token::Sync)
                        writeQueue.push(std::move(item));
                    else if (item.generation == generation)
                        renderOne(item);
                } catch (...) {
                    // Kept in a variable because it is examined twice, once for its code and once
                    // for its kind.
                    const auto error = std::current_exception();
                    const Result result = toResult(error);
                    if (result.errorCode() == ErrorCode::END_OF_LIFE)
                        throw;
                    if (isStandardException(error))
                        QORLIB_LOG(LogLevel::Info, "Caught exception, continuing: " << result.msg());
                    report(result);
                    // After a failed frame nothing already queued is rendered or written, and a
                    // blocked waitForRender returns. The thread itself goes on with later
                    // requests.
                    clearProcessingQueue();
                }
            }
        } catch (...) {
        }
        renderQueue.close();
        writeQueue.close();
        stageEnded();
    }

    void writeOne(FrameData& item) {
        // The device may still be working when the item arrives. Waiting here leaves the render
        // thread free for the next frame, and doing so before writeMutex is taken does not hold up
        // a reconfiguration.
        if (const auto future = item.output->future()) {
            // A frame whose device work failed must not reach the sink as a good frame.
            if (future->wait() != Z::Platform::TaskFinished) {
                // An SDK result tests true on success, so a success result here means that the
                // failed task gave no reason and a fixed text takes its place.
                const Z::Result why = future->error();
                QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "frame " << item.frame << " failed on device: "
                                                                << (why ? "unknown failure" : why.msg()));
            }
        }
        // Held until the push is over, so that tryConfigureRenderChain cannot close the sink in
        // the middle of a frame.
        std::lock_guard lock(writeMutex);
        std::shared_ptr<Output::IClipSink> target;
        {
            // Held only for copying the pointer, so a slow push does not block the setters. The
            // copy keeps the sink alive if it is replaced meanwhile.
            std::lock_guard setup(setupMutex);
            target = sink;
        }
        if (!target)
            return;
        // Counted only when there is a sink. A request for 10, 8, 6 is thus pushed under three
        // consecutive indices.
        const std::uint64_t index = writtenFrames++;
        auto image = std::make_shared<const QorMemBlock>(item.output->memoryBlock());
        target->push(index, std::move(image),
                     span<const span<const std::uint8_t>>(item.audio.data(), item.audio.size()),
                     *item.dynamicMetadata, *item.outputMetadata);
    }

    void writeLoop() {
        try {
            for (;;) {
                FrameData item = writeQueue.pop();
                try {
                    // In a marker the frame field holds the wait id. When it arrives here, the
                    // frames ahead of it have been written or dropped, which is what the waiting
                    // thread wants to know.
                    if (item.token == Token::Sync)
                        releaseWaiters(item.frame);
                    else if (item.generation == generation)
                        writeOne(item);
                } catch (...) {
                    const Result result = toResult(std::current_exception());
                    if (result.errorCode() == ErrorCode::END_OF_LIFE)
                        throw;
                    report(result);
                    clearProcessingQueue();
                }
            }
        } catch (...) {
        }
        writeQueue.close();
        stageEnded();
    }

    void wait() {
        // The mutex stays locked until the condition variable lets go of it, so the marker cannot
        // release this wait before it has begun.
        std::unique_lock lock(waitMutex);
        if (waiting)
            QORLIB_THROW(ErrorCode::INVALID_STATE, "only one wait allowed at any given time");
        // Once a stage has ended no marker would come back, so returning at once is the only way
        // not to block forever.
        if (ended)
            return;
        waiting = true;
        ProcessRequest marker;
        marker.sync = true;
        marker.waitId = ++waitId;
        processQueue.push(marker);
        // Ended by the matching marker, by a clearing or by the end of a stage. The predicate
        // covers spurious wake-ups.
        waitCondition.wait(lock, [this] { return !waiting; });
    }
};

// The threads start here rather than in Impl, when all members the loops use exist. They refer to
// the heap object, which stays in place until the destructor has joined them.
ImageSdkRenderChain::ImageSdkRenderChain(ImageSdkConfig& config) : m_impl(std::make_unique<Impl>(config)) {
    Impl& impl = *m_impl;
    impl.readThread = std::thread([&impl] { impl.readLoop(); });
    impl.renderThread = std::thread([&impl] { impl.renderLoop(); });
    impl.writeThread = std::thread([&impl] { impl.writeLoop(); });
}

ImageSdkRenderChain::~ImageSdkRenderChain() {
    Impl& impl = *m_impl;
    // Pending work is dropped first, then the marker lets a frame still in a stage finish. Closing
    // the queues ends the loops, and the joins must come before Impl goes, since the threads use
    // its members.
    impl.clearProcessingQueue();
    // wait throws when another wait is still running, and an exception must not leave a
    // destructor.
    try {
        impl.wait();
    } catch (...) {
    }
    impl.processQueue.close();
    impl.renderQueue.close();
    impl.writeQueue.close();
    impl.readThread.join();
    impl.renderThread.join();
    impl.writeThread.join();
}

void ImageSdkRenderChain::setClipSource(std::shared_ptr<Input::IClipSource> source) {
    Impl& impl = *m_impl;
    // setupMutex comes before the configuration's lock, the same order as in setRenderTarget and
    // tryConfigureRenderChain; the reverse could deadlock with them.
    std::lock_guard setup(impl.setupMutex);
    ConfigLock lock(impl.config);
    // Requests for the old clip must be gone before the source changes, as their frame numbers
    // mean nothing in the new one.
    impl.clearProcessingQueue();
    impl.transformChain.setLetterbox(Letterbox{});
    if (source) {
        auto metadata = std::make_unique<StaticMetadata>();
        source->staticMetadata(*metadata);
        impl.config.configure(*metadata);
        // Uncompressed raw frames all have one size; every other codec reads into a buffer that grows.
        if (metadata->clipInfo.videoCodec == Clip::VideoCodec::ZorvrawUncompressed)
            impl.hostBufferSize.reset();
        else
            impl.hostBufferSize = 0;
        impl.inputMetadata = std::move(metadata);
    } else {
        impl.config.clear();
        impl.inputMetadata.reset();
    }
    // Remembered here because the next line moves the pointer away.
    const bool present = source != nullptr;
    impl.source = std::move(source);
    if (present) {
        if (impl.sink) {
            // A failure is ignored because tryConfigureRenderChain makes the same choice again
            // before the first frame and reports what goes wrong then.
            try {
                setBestPixelFormat(impl.config, *impl.sink);
            } catch (...) {
            }
        }
        impl.reconfigureRequested = true;
    }
}

void ImageSdkRenderChain::setRenderTarget(std::shared_ptr<Output::IClipSink> sink,
                                          std::shared_ptr<IMemAllocator> allocator) {
    Impl& impl = *m_impl;
    // Checked before anything is touched, so a rejected call leaves the sink and the queued work
    // as they were. Without an allocator there is nothing to compare.
    if (sink && allocator && allocator->platform() != sink->platform())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "inconsistent output platform");
    std::lock_guard setup(impl.setupMutex);
    impl.clearProcessingQueue();
    if (sink) {
        impl.transformChain.setOutputAllocator(allocator, sink->platform());
        ConfigLock lock(impl.config);
        // Without a valid configuration the format cannot be chosen yet; setClipSource does it
        // later, once a clip is there.
        if (impl.config.isValid())
            setBestPixelFormat(impl.config, *sink);
    }
    impl.hasSink = sink != nullptr;
    impl.sink = std::move(sink);
    impl.reconfigureRequested = true;
}

// Queued requests are kept; the read thread sets up the chain again before the next frame it
// reads.
void ImageSdkRenderChain::setRenderDevice(Platform platform, std::uint32_t deviceIndex, void* deviceHandle) {
    m_impl->transformChain.setProcessingDevice(platform, deviceIndex, deviceHandle);
    m_impl->reconfigureRequested = true;
}

void ImageSdkRenderChain::registerAsyncErrorHandler(std::shared_ptr<IAsyncErrorHandler> handler) {
    m_impl->errorHandler = std::move(handler);
}

void ImageSdkRenderChain::setLetterbox(const Letterbox& letterbox) {
    m_impl->transformChain.setLetterbox(letterbox);
}

void ImageSdkRenderChain::reconfigure() {
    m_impl->reconfigureRequested = true;
}

void ImageSdkRenderChain::pushRenderRequest(std::uint64_t first, std::uint64_t count, std::int64_t step) {
    Impl& impl = *m_impl;
    if (count == 0)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "push Request zero frameCount");
    // Protects the source pointer against setClipSource between the check and its use below.
    ConfigLock lock(impl.config);
    impl.enforceInitialized();
    const std::uint64_t n = impl.source->frameCount();
    // Two's-complement arithmetic as the frame walk itself does it.
    const auto last = static_cast<std::int64_t>(first + static_cast<std::uint64_t>(step) * (count - 1));
    // Both ends must lie in the clip. First 10 with step -2 ends at 6 for a count of 3 and passes;
    // for a count of 7 it ends at -2 and is refused.
    if (first >= n || last < 0 || last >= static_cast<std::int64_t>(n))
        QORLIB_THROW(ErrorCode::INDEX_OUT_OF_BOUNDS, "push request out of range");
    // The same mutex guards the push of a wait marker, so a request enters the queue either before
    // the marker and is waited for, or after it and is not.
    std::lock_guard wait(impl.waitMutex);
    impl.processQueue.push(ProcessRequest{first, count, step, false, 0, impl.generation});
}

// Returns without waiting: a frame the write thread is already handing to the sink is still
// completed.
void ImageSdkRenderChain::clearRenderQueue() {
    m_impl->clearProcessingQueue();
}

void ImageSdkRenderChain::waitForRender() {
    m_impl->wait();
}

// The reference stays valid until setClipSource replaces or resets the metadata, so a caller who
// needs it longer has to copy it.
const StaticMetadata& ImageSdkRenderChain::getInputMetadata() const {
    if (!m_impl->inputMetadata)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No ClipSource set, yet.");
    return *m_impl->inputMetadata;
}

// Built from the current configuration, so it is available before anything is rendered. Without a
// clip the result is empty metadata instead of an exception.
void ImageSdkRenderChain::getOutputMetadata(StaticMetadata& out) const {
    ConfigLock lock(m_impl->config);
    if (!m_impl->inputMetadata) {
        out = StaticMetadata();
        return;
    }
    out = buildOutputMetadata(m_impl->config, *m_impl->inputMetadata, 0);
}

void ImageSdkRenderChain::getFinalMetadata(StaticMetadata& out) const {
    std::lock_guard setup(m_impl->setupMutex);
    // A pending reconfiguration means that the stored metadata may no longer describe the next
    // picture, so it counts as not yet available.
    if (!m_impl->finalMetadata || m_impl->reconfigureRequested)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No image rendered yet");
    out = *m_impl->finalMetadata;
}

} // namespace QorLib::Sdk
