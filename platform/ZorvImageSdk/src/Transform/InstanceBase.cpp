// The seek and precharge answers of intra instances.
#include "InstanceBase.h"

namespace ZorvImageSdk::Transform {

namespace {

// Nothing needs to be pushed ahead of any frame.
class NoReferences final : public Object<IReferencedSamplesIterator> {
public:
    bool next(uint64_t&) override { return false; }
    bool empty() const override { return true; }
};

} // namespace

Result InstanceBase::seek(uint64_t, int32_t, SharedPtr<IReferencedSamplesIterator>& iterator) {
    iterator = makeShared<NoReferences>();
    return Result::ok();
}

Result InstanceBase::releasePrechargeFuture(SharedPtr<Platform::ITaskFuture>& future) {
    future = {};
    return Result(Result::NoPrechargeFutures, "intra transform doesn't hold any precharge futures");
}

} // namespace ZorvImageSdk::Transform
