// Intrusive reference-counted pointer of the image SDK and the count primitives it is built on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace ZorvImageSdk {

namespace detail {
// The count lives in SDK memory, so a pointer made on one side of the library boundary
// can be released on the other.
void* alloc(std::size_t size) noexcept;
void free(void* block) noexcept;
// Adds delta atomically and returns the new value.
int32_t atomic_add(int32_t* value, int32_t delta) noexcept;
} // namespace detail

// Holds an object that implements destroy() (every SDK interface object). A copy adds one to
// the count; the last release calls destroy() and frees the count. May be released on any thread.
template <class T> class SharedPtr {
public:
    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}

    // Takes ownership of a freshly made object with a new count of 1. On a failed count
    // allocation the object is destroyed and the pointer stays empty.
    static SharedPtr adopt(T* object) noexcept {
        SharedPtr result;
        if (!object)
            return result;
        auto* count = static_cast<int32_t*>(detail::alloc(sizeof(int32_t)));
        if (!count) {
            const_cast<std::remove_const_t<T>*>(object)->destroy();
            return result;
        }
        *count = 1;
        result.object_ = object;
        result.count_ = count;
        return result;
    }

    SharedPtr(const SharedPtr& other) noexcept : object_(other.object_), count_(other.count_) { retain(); }
    SharedPtr(SharedPtr&& other) noexcept : object_(other.object_), count_(other.count_) {
        other.object_ = nullptr;
        other.count_ = nullptr;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) noexcept : object_(other.object_), count_(other.count_) {
        retain();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(SharedPtr<U>&& other) noexcept : object_(other.object_), count_(other.count_) {
        other.object_ = nullptr;
        other.count_ = nullptr;
    }
    ~SharedPtr() { release(); }

    SharedPtr& operator=(SharedPtr other) noexcept {
        swap(other);
        return *this;
    }

    void swap(SharedPtr& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
    }
    void reset() noexcept { SharedPtr().swap(*this); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Current count, for tests and diagnostics only.
    int32_t useCount() const noexcept { return count_ ? detail::atomic_add(count_, 0) : 0; }

    friend bool operator==(const SharedPtr& a, const SharedPtr& b) noexcept { return a.object_ == b.object_; }
    friend bool operator==(const SharedPtr& a, std::nullptr_t) noexcept { return a.object_ == nullptr; }

    // Shares other's count but points at a different view of the same object (used by casts).
    template <class U> static SharedPtr aliasing(const SharedPtr<U>& other, T* view) noexcept {
        SharedPtr result;
        if (!view || !other.count_)
            return result;
        result.object_ = view;
        result.count_ = other.count_;
        result.retain();
        return result;
    }

private:
    template <class U> friend class SharedPtr;

    void retain() noexcept {
        if (count_)
            detail::atomic_add(count_, 1);
    }
    void release() noexcept {
        if (count_ && detail::atomic_add(count_, -1) == 0) {
            const_cast<std::remove_const_t<T>*>(object_)->destroy();
            detail::free(count_);
        }
        object_ = nullptr;
        count_ = nullptr;
    }

    T* object_ = nullptr;
    int32_t* count_ = nullptr;
};

// Makes an object of an implementation class and hands it out with a count of 1.
// Impl must implement destroy() (see InterfaceObject.h: Object<>).
template <class Impl, class... Args> SharedPtr<Impl> makeShared(Args&&... args) {
    return SharedPtr<Impl>::adopt(new (std::nothrow) Impl(std::forward<Args>(args)...));
}

} // namespace ZorvImageSdk
