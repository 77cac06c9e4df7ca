// Caching allocator: released blocks go back to a per-size free list of their allocator and are
// handed out again, so per-frame buffers of one size are allocated once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CachingAllocator.h"
#include "TestKnobs.h"

namespace ZorvImageSdk::detail {

namespace {

constexpr std::size_t baseAlignment = 4096; // page-aligned, as device buffers want
constexpr std::size_t rowAlignment = 64;

std::size_t roundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// One piece of memory, with the device's buffer over it when the kind wants one.
struct Allocation {
    void* memory = nullptr;
    std::size_t size = 0;
    std::size_t alignment = 0;
    MTL::Buffer* buffer = nullptr;

    void release() noexcept {
        if (buffer)
            buffer->release();
        std::free(memory);
        *this = {};
    }
};

using CacheKey = std::pair<std::size_t, std::size_t>; // size, alignment

class Cache {
public:
    Cache(const BlockKind& kind, uint64_t limit) : kind_(kind), limit_(limit) {
        if (kind_.bufferDevice)
            kind_.bufferDevice->retain();
    }
    ~Cache() {
        clear();
        if (kind_.bufferDevice)
            kind_.bufferDevice->release();
    }

    const BlockKind& kind() const { return kind_; }

    // A cached allocation of that key, or a new one; memory == null when none could be made.
    Allocation take(std::size_t size, std::size_t alignment) {
        {
            std::lock_guard lock(mutex_);
            auto found = free_.find({size, alignment});
            if (found != free_.end() && !found->second.empty()) {
                Allocation reused = found->second.back();
                found->second.pop_back();
                cachedBytes_ -= size;
                return reused;
            }
        }
        Allocation made;
        made.memory = std::aligned_alloc(alignment, roundUp(size, alignment));
        if (!made.memory)
            return {};
        made.size = size;
        made.alignment = alignment;
        if (kind_.bufferDevice) {
            made.buffer = kind_.bufferDevice->newBuffer(made.memory, size, kind_.bufferOptions);
            if (!made.buffer) {
                made.release();
                return {};
            }
        }
        return made;
    }

    void giveBack(Allocation allocation) {
        std::lock_guard lock(mutex_);
        if (cachedBytes_ + allocation.size > limit_) {
            allocation.release();
            return;
        }
        cachedBytes_ += allocation.size;
        free_[{allocation.size, allocation.alignment}].push_back(allocation);
    }

    void clear() {
        std::map<CacheKey, std::vector<Allocation>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(free_);
            cachedBytes_ = 0;
        }
        for (auto& [key, list] : dropped)
            for (auto& allocation : list)
                allocation.release();
    }

private:
    BlockKind kind_;
    const uint64_t limit_;
    std::mutex mutex_;
    std::map<CacheKey, std::vector<Allocation>> free_;
    uint64_t cachedBytes_ = 0;
};

class CachedBlock final : public Object<Platform::IMemoryBlock> {
public:
    CachedBlock(std::shared_ptr<Cache> cache, Allocation allocation)
        : cache_(cache), allocation_(allocation), platform_(cache->kind().platform),
          bufferPlatform_(cache->kind().bufferPlatform) {}
    ~CachedBlock() override {
        if (auto cache = cache_.lock())
            cache->giveBack(allocation_);
        else
            allocation_.release();
    }

    Types::UUID platformId() const override { return platform_; }
    std::size_t size() const override { return allocation_.size; }
    const void* data() const override { return allocation_.memory; }
    void* data() override { return allocation_.memory; }
    void* platformData(const Types::UUID& platform) const override {
        if (allocation_.buffer)
            return (platform == platform_ || platform == bufferPlatform_) ? allocation_.buffer : nullptr;
        return platform == Platform::Cpu::platformId() ? allocation_.memory : nullptr;
    }

    bool from(const Cache* cache) const { return cache_.lock().get() == cache; }

private:
    const std::weak_ptr<Cache> cache_;
    Allocation allocation_;
    const Types::UUID platform_;
    const Types::UUID bufferPlatform_;
};

class CachingAllocator final : public Object<Platform::IMemoryAllocator> {
public:
    explicit CachingAllocator(std::shared_ptr<Cache> cache) : cache_(std::move(cache)) {}

    Types::UUID platformId() const override { return cache_->kind().platform; }

    Result alloc(std::size_t size, SharedPtr<Platform::IMemoryBlock>& block) override {
        return allocate(size, baseAlignment, block);
    }
    Result allocAligned(std::size_t size, std::size_t alignment,
                        SharedPtr<Platform::IMemoryBlock>& block) override {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0)
            return Result(Result::InvalidArgument,
                          "Alignment " + std::to_string(alignment) + " is not a power of two.");
        return allocate(size, std::max(alignment, baseAlignment), block);
    }
    Result allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                        SharedPtr<Platform::IMemoryBlock>& block) override {
        std::size_t offset = 0;
        return allocWithOffset(widthBytes, height, pitch, offset, block);
    }
    Result allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                           std::size_t& offset, SharedPtr<Platform::IMemoryBlock>& block) override {
        if (widthBytes == 0 || height == 0)
            return Result(Result::InvalidArgument, "A pitched block needs a width and a height.");
        const std::size_t rowPitch = roundUp(widthBytes, rowAlignment);
        if (rowPitch < widthBytes || height > SIZE_MAX / rowPitch)
            return Result(Result::InvalidArgument, "Pitched block size overflows.");
        Result result = allocate(rowPitch * height, baseAlignment, block);
        if (result) {
            pitch = rowPitch;
            offset = 0;
        }
        return result;
    }
    Result free(SharedPtr<Platform::IMemoryBlock> block) override {
        auto* cached = dynamic_cast<CachedBlock*>(block.get());
        if (!cached || !cached->from(cache_.get()))
            return Result(Result::InvalidArgument, "The block was not allocated by this allocator.");
        block.reset();
        return Result::ok();
    }
    Result clearCache() override {
        cache_->clear();
        return Result::ok();
    }

private:
    Result allocate(std::size_t size, std::size_t alignment, SharedPtr<Platform::IMemoryBlock>& block) {
        if (size == 0)
            return Result(Result::InvalidArgument, "Cannot allocate a block of 0 bytes.");
        if (size > SIZE_MAX - alignment)
            return Result(Result::InvalidArgument, "Block size " + std::to_string(size) + " is too large.");
        if (!allocationAllowed())
            return Result(Result::GeneralError,
                          "Allocation of " + std::to_string(size) + " bytes failed (test knob).");
        Allocation allocation = cache_->take(size, alignment);
        if (!allocation.memory)
            return Result(Result::GeneralError,
                          "Out of memory allocating " + std::to_string(size) + " bytes.");
        auto* raw = new (std::nothrow) CachedBlock(cache_, allocation);
        if (!raw) {
            cache_->giveBack(allocation);
            return Result(Result::GeneralError, "Out of memory making a memory block.");
        }
        // On failure adopt destroys the block, which gives its memory back.
        auto made = SharedPtr<Platform::IMemoryBlock>::adopt(raw);
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a memory block.");
        block = std::move(made);
        return Result::ok();
    }

    const std::shared_ptr<Cache> cache_;
};

} // namespace

SharedPtr<Platform::IMemoryAllocator> makeCachingAllocator(const BlockKind& kind, uint64_t cacheLimit) {
    try {
        return makeShared<CachingAllocator>(std::make_shared<Cache>(kind, cacheLimit));
    } catch (...) {
        return {};
    }
}

} // namespace ZorvImageSdk::detail
