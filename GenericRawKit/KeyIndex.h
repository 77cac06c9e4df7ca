// The key index that wide tool-report objects and the readers' field tables use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kb {

// An index from text keys to their places in a caller's list of entries, for the readers of wide
// tool reports (the tool JSON builder and the MediaInfo reader's tables): open addressing over one
// flat array of 64-bit slots, each holding a 32-bit hash of its key beside the place, so an insert
// or a miss touches one cache line and no key, and a hit compares one key. The keys stay in the
// caller's entries; the index holds no copy of them.
class KeyIndex {
public:
    static constexpr std::size_t npos = std::size_t(-1);

    // The hash `find` and `add` take; computed once per key by the caller.
    static std::uint32_t hashOf(std::string_view key) {
        const std::uint64_t h = std::hash<std::string_view>{}(key);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // The place of `key`, or npos. `keyAt(place)` gives the key at a place the index holds.
    template <class KeyAt>
    std::size_t find(std::string_view key, std::uint32_t hash, const KeyAt& keyAt) const {
        if (slots_.empty())
            return npos;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0)
                return npos;
            if (static_cast<std::uint32_t>(slot >> 32) == hash) {
                const std::size_t place = static_cast<std::uint32_t>(slot) - 1;
                if (keyAt(place) == key)
                    return place;
            }
        }
    }

    // Starts loading the slot where a key with this hash is looked for, so that a `find` or `add`
    // a little later does not wait for memory.
    void prefetch(std::uint32_t hash) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    // Records that a key with this hash, not in the index, is at `place` (below 2^32 - 1).
    void add(std::uint32_t hash, std::size_t place) {
        if (full(count_ + 1, slots_.size()))
            grow(std::max<std::size_t>(16, 2 * slots_.size()));
        put(hash, place);
        ++count_;
    }

    // Room for `count` keys without growing.
    void reserve(std::size_t count) {
        std::size_t size = slots_.empty() ? 16 : slots_.size();
        while (full(count, size))
            size *= 2;
        if (size > slots_.size())
            grow(size);
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() {
        slots_.clear();
        count_ = 0;
    }

private:
    // At most five slots in eight in use: linear probes stay within a cache line or two, and the
    // array of a wide report's index half the size of one kept at most half full.
    static bool full(std::size_t count, std::size_t size) { return 8 * count > 5 * size; }

    void put(std::uint32_t hash, std::size_t place) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = std::uint64_t(hash) << 32 | std::uint64_t(place + 1);
    }

    // `size` is a power of two; the slot keeps the hash, so no key is read again.
    void grow(std::size_t size) {
        std::vector<std::uint64_t> old(size, 0);
        old.swap(slots_);
        for (std::uint64_t slot : old)
            if (slot != 0)
                put(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1);
    }

    // 0 free, else the key's hash in the high half and its place + 1 in the low half.
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

} // namespace kb
