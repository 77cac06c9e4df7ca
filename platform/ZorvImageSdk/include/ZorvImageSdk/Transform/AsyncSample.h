// Samples: one frame's memory block with its position, rate, metadata and completion future.
#pragma once

#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Threading.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform {

// Immutable once made; may be shared between threads. The block's content is valid once the
// future (when there is one) has finished.
class IAsyncSample : public IInterfaceObject {
public:
    // Frame position in the clip.
    virtual uint64_t position() const = 0;
    // Frame duration (seconds per frame).
    virtual Types::Rational rational() const = 0;
    // Per-frame metadata; may be empty.
    virtual SharedPtr<const Metadata::IMetaElement> metadata() const = 0;
    virtual SharedPtr<Platform::IMemoryBlock> memoryBlock() const = 0;
    // Empty for a sample whose block is ready.
    virtual SharedPtr<Platform::ITaskFuture> future() const = 0;
};

// A ready sample. Fails (sample untouched) without a memory block.
Result makeSample(uint64_t position, Types::Rational rational,
                  SharedPtr<const Metadata::IMetaElement> metadata, SharedPtr<Platform::IMemoryBlock> block,
                  SharedPtr<IAsyncSample>& sample);
// A sample that is ready when the future has finished; an empty future makes a ready sample.
Result makeAsyncSample(uint64_t position, Types::Rational rational,
                       SharedPtr<const Metadata::IMetaElement> metadata,
                       SharedPtr<Platform::IMemoryBlock> block, SharedPtr<Platform::ITaskFuture> future,
                       SharedPtr<IAsyncSample>& sample);

} // namespace ZorvImageSdk::Transform
