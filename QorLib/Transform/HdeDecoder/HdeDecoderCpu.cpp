// HDE decoding on the CPU: context per frame, jobs on the executor, every job waited for.
#include "Transform/HdeDecoder/HdeDecoderCpu.h"

#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include <CodexHde/HdeDecoder.h>
#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace QorLib::Sdk::HdeDecoder {

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
namespace Meta = ZorvImageSdk::Metadata;
namespace Platform = ZorvImageSdk::Platform;
namespace Properties = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// One job of one frame. The context and the output block belong to the push, which waits for the
// job before either goes away.
class HdeThread : public ZorvImageSdk::Threading::IHostAsyncTask {
public:
    HdeThread(const codex_hde_decode_ctx* context, Platform::IMemoryBlock* output, std::uint32_t job)
        : m_context(context), m_output(output), m_job(job) {}

    void destroy() override { delete this; }
    std::uint64_t id() const override { return 0; }
    Result run() override {
        const int error = codex_hde_decode_do(m_context, m_output->data(), m_output->size(), m_job);
        if (error != CODEX_HDE_OK)
            return Result(Result::GeneralError, "HDE decoding in JobNr " + std::to_string(m_job) +
                                                    " failed: " + std::to_string(error));
        return {};
    }

private:
    const codex_hde_decode_ctx* m_context;
    Platform::IMemoryBlock* m_output;
    std::uint32_t m_job;
};

// Jobs already submitted use the context and the block, so nothing may unwind past them: a
// submission that throws counts as refused.
bool submitGuarded(ZorvImageSdk::Threading::ITaskExecutor& executor,
                   SharedPtr<ZorvImageSdk::Threading::IHostAsyncTask> task,
                   SharedPtr<Platform::ITaskFuture>& future) {
    try {
        return bool(executor.submit(std::move(task), 0, future));
    } catch (...) {
        return false;
    }
}

struct ContextDeleter {
    void operator()(codex_hde_decode_ctx* context) const { codex_hde_decode_destroy(context); }
};

} // namespace

HdeDecoderCpu::HdeDecoderCpu(const Meta::IMetaElement& description) {
    const auto coding = Meta::property_get<std::string>(description, Properties::pictureEssenceCoding());
    m_storedWidth = Meta::property_get<std::uint64_t>(description, Properties::storedWidth());
    m_storedHeight = Meta::property_get<std::uint64_t>(description, Properties::storedHeight());
    m_outputSize = m_storedWidth * m_storedHeight * 2;
    m_outputImageType = codex_hde_native_image_type_to_16bit(nativeImageIndex(coding));
}

Result HdeDecoderCpu::push(SharedPtr<ZorvImageSdk::Transform::IAsyncSample> input,
                           const SharedPtr<Platform::ICommandQueueProvider>& queue,
                           const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                           const SharedPtr<Platform::IMemoryAllocator>&,
                           SharedPtr<ZorvImageSdk::Transform::IAsyncSample>& output) try {
    SharedPtr<ZorvImageSdk::Threading::ITaskExecutor> executor;
    if (const auto cpuQueue = ZorvImageSdk::safeCast<Platform::ICpuCommandQueueProvider>(queue))
        executor = cpuQueue->taskExecutor();
    if (!executor) {
        if (!m_ownExecutor)
            m_ownExecutor = ZorvImageSdk::Threading::makeTaskExecutor(0);
        executor = m_ownExecutor;
    }
    if (!input || !input->memoryBlock() || !outputAllocator || !executor)
        return Result(Result::InvalidArgument, "HdeDecoderCpu: missing input, allocator or executor");
    // An executor is promised at least one thread; a report of none still decodes.
    const std::uint32_t jobs = 2 * std::max<std::uint32_t>(1, executor->threadCount());

    const SharedPtr<Platform::IMemoryBlock> compressed = input->memoryBlock();
    codex_hde_decode_ctx* made = nullptr;
    if (const int error =
            codex_hde_decode_ctx_new(&made, compressed->data(), compressed->size(), m_outputImageType, jobs);
        error != CODEX_HDE_OK)
        return Result(Result::GeneralError, "Error creating HDE context, code: " + std::to_string(error));
    const std::unique_ptr<codex_hde_decode_ctx, ContextDeleter> context(made);

    std::size_t outputSize = 0;
    if (Result result = decodedOutputSize(context.get(), m_outputImageType, m_storedWidth, m_storedHeight, "",
                                          outputSize);
        !result)
        return result;

    SharedPtr<Platform::IMemoryBlock> block;
    if (Result result = outputAllocator->alloc(outputSize, block); !result)
        return result;

    std::vector<SharedPtr<Platform::ITaskFuture>> futures(jobs);
    for (std::uint32_t job = 0; job < jobs; ++job) {
        auto task = SharedPtr<ZorvImageSdk::Threading::IHostAsyncTask>::adopt(
            new (std::nothrow) HdeThread(context.get(), block.get(), job));
        if (!task || !submitGuarded(*executor, std::move(task), futures[job]))
            break;
    }
    // Every submitted job is waited for before the context and the block may go.
    Result result;
    for (auto& future : futures) {
        if (!future)
            result = Result(Result::GeneralError, "Error queuing HDE Job");
        else if (future->wait() != Platform::TaskFinished) {
            result = future->error();
            // A job that failed without saying why has still not decoded its rows.
            if (result)
                result = Result(Result::GeneralError, "HDE Job failed");
        }
    }
    if (!result)
        return result;
    return ZorvImageSdk::Transform::makeSample(input->position(), input->rational(), input->metadata(),
                                               std::move(block), output);
} catch (const std::exception& e) {
    // Nothing may be thrown across the SDK; the jobs were all waited for above.
    return Result(Result::GeneralError, std::string("HdeDecoderCpu: ") + e.what());
}

} // namespace QorLib::Sdk::HdeDecoder
