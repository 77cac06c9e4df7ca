// Result of an image SDK call: an error code and a message, true when the call succeeded.
#pragma once

#include <cstdint>
#include <string>

namespace ZorvImageSdk {

// Deliberately no base class: the SDK throws Result from its header templates, and callers
// that must not leak it catch it by this type (never as std::exception).
class Result {
public:
    // Error codes of the SDK. Callers compare a few of them by number.
    enum Code : int32_t {
        Success = 0,
        GeneralError = 1,
        InvalidArgument = 2,
        InvalidFormat = 3,
        OutOfBounds = 4,
        UnsupportedPlatform = 5,
        NotInitialized = 6,
        InvalidCapability = 7,
        MissingMetadata = 8,
        NotImplemented = 9,
        NoPrechargeFutures = 10,
    };

    Result() = default;
    Result(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}

    static Result ok() { return Result(); }

    bool success() const noexcept { return code_ == Success; }
    explicit operator bool() const noexcept { return success(); }
    int32_t code() const noexcept { return code_; }
    // The error text; empty on success. Valid as long as the result lives.
    const char* msg() const noexcept { return message_.c_str(); }

private:
    int32_t code_ = Success;
    std::string message_;
};

} // namespace ZorvImageSdk
