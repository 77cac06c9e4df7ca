// Samples made by the SDK: a frame's block with its position, rate, metadata and optional future.
#include "ZorvImageSdk/Transform/AsyncSample.h"

namespace ZorvImageSdk::Transform {

namespace {

class Sample final : public Object<IAsyncSample> {
public:
    Sample(uint64_t position, Types::Rational rational, SharedPtr<const Metadata::IMetaElement> metadata,
           SharedPtr<Platform::IMemoryBlock> block, SharedPtr<Platform::ITaskFuture> future)
        : position_(position), rational_(rational), metadata_(std::move(metadata)), block_(std::move(block)),
          future_(std::move(future)) {}

    uint64_t position() const override { return position_; }
    Types::Rational rational() const override { return rational_; }
    SharedPtr<const Metadata::IMetaElement> metadata() const override { return metadata_; }
    SharedPtr<Platform::IMemoryBlock> memoryBlock() const override { return block_; }
    SharedPtr<Platform::ITaskFuture> future() const override { return future_; }

private:
    const uint64_t position_;
    const Types::Rational rational_;
    const SharedPtr<const Metadata::IMetaElement> metadata_;
    const SharedPtr<Platform::IMemoryBlock> block_;
    const SharedPtr<Platform::ITaskFuture> future_;
};

} // namespace

Result makeSample(uint64_t position, Types::Rational rational,
                  SharedPtr<const Metadata::IMetaElement> metadata, SharedPtr<Platform::IMemoryBlock> block,
                  SharedPtr<IAsyncSample>& sample) {
    return makeAsyncSample(position, rational, std::move(metadata), std::move(block), {}, sample);
}

Result makeAsyncSample(uint64_t position, Types::Rational rational,
                       SharedPtr<const Metadata::IMetaElement> metadata,
                       SharedPtr<Platform::IMemoryBlock> block, SharedPtr<Platform::ITaskFuture> future,
                       SharedPtr<IAsyncSample>& sample) {
    if (!block)
        return Result(Result::InvalidArgument, "A sample needs a memory block.");
    auto made =
        makeShared<Sample>(position, rational, std::move(metadata), std::move(block), std::move(future));
    if (!made)
        return Result(Result::GeneralError, "Out of memory making a sample.");
    sample = std::move(made);
    return Result::ok();
}

} // namespace ZorvImageSdk::Transform
