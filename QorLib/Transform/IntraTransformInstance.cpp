// Fixed answers shared by the library's own transform instances.
#include "Transform/IntraTransformInstance.h"

#include <ZorvImageSdk/Platform.h>

#include <new>

namespace QorLib::Sdk {

namespace {

// Supplies the answers that are the same for each instance decoding a frame on its own on the CPU:
// platform ids, read-only input, and no referenced samples or precharge work. A caller that seeks
// gets an iterator which ends at once, so code walking through referenced samples needs no special
// case.
class DummyReferencedSamplesIterator : public ZorvImageSdk::Transform::IReferencedSamplesIterator {
public:
    void destroy() override { delete this; }
    bool next(std::uint64_t&) override { return false; }
    bool empty() const override { return true; }
};

} // namespace

using ZorvImageSdk::Result;
namespace Platform = ZorvImageSdk::Platform;

IntraTransformInstance::UUID IntraTransformInstance::inputPlatformId() const {
    return Platform::Cpu::platformId();
}

IntraTransformInstance::UUID IntraTransformInstance::outputPlatformId() const {
    return Platform::Cpu::platformId();
}

IntraTransformInstance::UUID IntraTransformInstance::processingPlatformId() const {
    return Platform::Cpu::platformId();
}

IntraTransformInstance::AccessPolicy IntraTransformInstance::supportedInputAccessPolicy(std::size_t) const {
    return ZorvImageSdk::Transform::AccessPolicyReadOnly;
}

IntraTransformInstance::AccessPolicy IntraTransformInstance::inputAccessPolicy() const {
    return ZorvImageSdk::Transform::AccessPolicyReadOnly;
}

// Frame and direction are ignored, as no position leads to other samples.
Result IntraTransformInstance::seek(
    std::uint64_t, std::int32_t,
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IReferencedSamplesIterator>& iterator) {
    // The iterator starts with its own reference, which adopt takes over; destroy deletes it when
    // the last one goes.
    iterator = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IReferencedSamplesIterator>::adopt(
        new (std::nothrow) DummyReferencedSamplesIterator);
    return {};
}

Result
IntraTransformInstance::releasePrechargeFuture(ZorvImageSdk::SharedPtr<Platform::ITaskFuture>& future) {
    // Reset before failing, so the caller can't go on waiting on an old future.
    future.reset();
    return Result(Result::NoPrechargeFutures, "intra transform doesn't hold any precharge futures");
}

} // namespace QorLib::Sdk
