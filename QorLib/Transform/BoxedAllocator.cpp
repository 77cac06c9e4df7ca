// Letterboxed output frames handed to the SDK as sub-rectangles.
#include "Transform/BoxedAllocator.h"

#include "Result.h"

#include <ZorvImageSdk/Platform.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace QorLib::Sdk {

namespace {

namespace Sdk = ZorvImageSdk;
using Sdk::Platform::IMemoryBlock;

Sdk::Result refused(const char* message) {
    return Sdk::Result(Sdk::Result::GeneralError, message);
}

} // namespace

struct BoxedAllocator::Impl {
    std::weak_ptr<Impl> self;
    std::vector<MemoryBlockPtr> cache;
    std::mutex mutex;
    MemoryAllocatorPtr inner;
    Letterbox letterbox;
    std::uint64_t pitch = 0;
    std::uint64_t fillPattern = 0;
    std::uint8_t pixelSize = 0;

    // Takes a released frame back: cached while the box is the one it was cut for.
    void giveBack(MemoryBlockPtr frame, const Letterbox& cutFor) {
        std::lock_guard lock(mutex);
        if (cutFor == letterbox) {
            cache.push_back(std::move(frame));
        }
    }

    void fillPatternInto(IMemoryBlock& frame) const {
        if (pixelSize != 8) {
            QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED,
                         "fillPattern only implemented for pitch with multiples of 8");
        }
        if (!(frame.platformId() == Sdk::Platform::Cpu::platformId())) {
            QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED, "fillPattern only implemented for Cpu");
        }
        auto* bytes = static_cast<unsigned char*>(frame.data());
        const std::size_t words = frame.size() / sizeof(fillPattern);
        for (std::size_t i = 0; i < words; ++i) {
            std::memcpy(bytes + i * sizeof(fillPattern), &fillPattern, sizeof(fillPattern));
        }
    }

    // Zeroes a frame that lives on another platform than the render device, on a device of its own.
    void zeroElsewhere(const MemoryBlockPtr& frame) const {
        Sdk::SharedPtr<Sdk::Platform::IComputeDevice> device;
        if (const auto made = Sdk::deviceManager().createDevice(inner->platformId(), 0, device); !made) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't generate SDK device: " << made.msg());
        }
        Sdk::SharedPtr<Sdk::Platform::ICommandQueueProvider> queue;
        if (const auto made = device->createCommandQueue(queue); !made) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't generate SDK queue: " << made.msg());
        }
        Sdk::SharedPtr<Sdk::Platform::ITaskFuture> filled;
        if (const auto queued = device->fill(frame, 0, queue, filled); !queued) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't fill Buffer: " << queued.msg());
        }
        // A fill that failed on the device would leave the bars with whatever the memory held.
        if (filled && filled->wait() != Sdk::Platform::TaskFinished) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't fill Buffer: " << filled->error().msg());
        }
    }
};

namespace {

// A picture's rectangle of a cached frame; everything it answers is the whole frame's.
class BoxedMemoryBlock : public Sdk::Object<IMemoryBlock> {
public:
    BoxedMemoryBlock(BoxedAllocator::MemoryBlockPtr frame, std::weak_ptr<BoxedAllocator::Impl> state,
                     const Letterbox& letterbox)
        : frame_(std::move(frame)), state_(std::move(state)), letterbox_(letterbox) {}
    ~BoxedMemoryBlock() override {
        if (const auto state = state_.lock()) {
            state->giveBack(std::move(frame_), letterbox_);
        }
    }

    Sdk::Types::UUID platformId() const override { return frame_->platformId(); }
    std::size_t size() const override { return frame_->size(); }
    const void* data() const override { return std::as_const(*frame_).data(); }
    void* data() override { return frame_->data(); }
    void* platformData(const Sdk::Types::UUID& platform) const override {
        return frame_->platformData(platform);
    }

private:
    BoxedAllocator::MemoryBlockPtr frame_;
    std::weak_ptr<BoxedAllocator::Impl> state_;
    Letterbox letterbox_;
};

} // namespace

BoxedAllocator::BoxedAllocator(MemoryAllocatorPtr inner, const Letterbox& letterbox, std::uint8_t pixelSize,
                               std::uint64_t fillPattern)
    : impl_(std::make_shared<Impl>()) {
    impl_->self = impl_;
    impl_->inner = std::move(inner);
    impl_->letterbox = letterbox;
    impl_->pixelSize = pixelSize;
    impl_->fillPattern = fillPattern;
}

BoxedAllocator::~BoxedAllocator() = default;

bool BoxedAllocator::isSame(const Sdk::Platform::IMemoryAllocator& inner, const Letterbox& letterbox,
                            std::uint8_t pixelSize) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->inner.get() == &inner && impl_->letterbox == letterbox && impl_->pixelSize == pixelSize;
}

void BoxedAllocator::prepareNextMemBlock(Sdk::Platform::IComputeDevice& device,
                                         const Sdk::SharedPtr<Sdk::Platform::ICommandQueueProvider>& queue,
                                         Sdk::SharedPtr<Sdk::Platform::ITaskFuture>& future) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mutex);
    if (!s.letterbox.isBoxed() || !s.cache.empty()) {
        return;
    }
    if (s.pixelSize == 0) {
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Missing pixelSize in BoxedAllocator configuration.");
    }
    MemoryBlockPtr frame;
    std::size_t pitch = 0;
    if (const auto made = s.inner->allocPitched(std::size_t{s.letterbox.outerWidth} * s.pixelSize,
                                                s.letterbox.outerHeight, pitch, frame);
        !made) {
        QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR,
                     "Failed to allocate memory for boxed allocator: " << made.msg());
    }
    s.pitch = pitch;
    if (s.fillPattern != 0) {
        s.fillPatternInto(*frame);
    } else if (device.platformId() == s.inner->platformId()) {
        if (const auto queued = device.fill(frame, 0, queue, future); !queued) {
            QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR,
                         "Failed to zero-fill memory for boxed allocator: " << queued.msg());
        }
    } else {
        s.zeroElsewhere(frame);
    }
    s.cache.push_back(std::move(frame));
    if (device.platformId() == Sdk::Platform::Cpu::platformId()) {
        future.reset();
    }
}

Sdk::Types::UUID BoxedAllocator::platformId() const {
    return impl_->inner->platformId();
}

Sdk::Result BoxedAllocator::alloc(std::size_t size, MemoryBlockPtr& block) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->letterbox.isBoxed()) {
        return refused("Didn't expect alloc to be called by SDK, as we are boxed.");
    }
    return impl_->inner->alloc(size, block);
}

Sdk::Result BoxedAllocator::allocAligned(std::size_t size, std::size_t alignment, MemoryBlockPtr& block) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->letterbox.isBoxed()) {
        return refused("Didn't expect allocAligned to be called by SDK, as we are boxed.");
    }
    return impl_->inner->allocAligned(size, alignment, block);
}

Sdk::Result BoxedAllocator::allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                         MemoryBlockPtr& block) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->letterbox.isBoxed()) {
        return refused("Didn't expect allocPitched to be called by SDK, as we are boxed.");
    }
    return impl_->inner->allocPitched(widthBytes, height, pitch, block);
}

Sdk::Result BoxedAllocator::allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                            std::size_t& offset, MemoryBlockPtr& block) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mutex);
    const Letterbox& box = s.letterbox;
    if (!box.isBoxed()) {
        return s.inner->allocWithOffset(widthBytes, height, pitch, offset, block);
    }
    if (height != box.innerHeight) {
        return refused("Unexpected image height for boxed allocator.");
    }
    if (s.cache.empty()) {
        return refused("Empty Boxed Cache.");
    }
    const std::uint64_t bytesPerPixel = box.innerWidth == 0 ? 0 : widthBytes / box.innerWidth;
    const std::uint64_t top = s.pitch * ((box.outerHeight - box.innerHeight) >> 1);
    const std::uint64_t left = bytesPerPixel * ((box.outerWidth - box.innerWidth) >> 1);
    // Rows wider than the frame's would be written over the next rows and past the frame's end.
    const MemoryBlockPtr& frame = s.cache.back();
    if (left + widthBytes > s.pitch || top + left + s.pitch * (height - 1) + widthBytes > frame->size()) {
        return refused("Unexpected image width for boxed allocator.");
    }
    block = Sdk::makeShared<BoxedMemoryBlock>(frame, s.self, box);
    if (!block) {
        return Sdk::Result(Sdk::Result::GeneralError, "Out of memory for a boxed block.");
    }
    s.cache.pop_back();
    pitch = s.pitch;
    offset = top + left;
    return {};
}

Sdk::Result BoxedAllocator::free(MemoryBlockPtr) {
    return refused("BoxedAllocator::free mustn't be called");
}

Sdk::Result BoxedAllocator::clearCache() {
    return {};
}

} // namespace QorLib::Sdk
