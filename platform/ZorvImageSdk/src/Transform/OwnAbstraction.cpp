// Platform checks and instance creation of the own transforms' abstraction.
#include "OwnAbstraction.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "ZorvImageSdk/Platform.h"

namespace ZorvImageSdk::Transform {

// The platform list is fixed here with the CPU first, which also makes index 0 the CPU. It is
// never empty, and `supportedPlatform` relies on that when it subtracts one from the size.
OwnAbstraction::OwnAbstraction(const Types::UUID& transformId, bool temporal, uint64_t hash,
                               InstanceCreator creator)
    : transformId_(transformId), temporal_(temporal), hash_(hash),
      creator_(std::move(creator)), platforms_{Platform::Cpu::platformId(), Platform::Metal::platformId()} {}

const Types::UUID& OwnAbstraction::supportedPlatform(std::size_t index) const {
    // Callers keep the index below the count; a stray one gets the CPU rather than a wild read.
    return platforms_[std::min(index, platforms_.size() - 1)];
}

// This is the one membership test behind both the transfer answer and instance creation, so a
// platform added to the list is accepted by all of them.
bool OwnAbstraction::supportsPlatform(const Types::UUID& platform) const {
    return std::find(platforms_.begin(), platforms_.end(), platform) != platforms_.end();
}

bool OwnAbstraction::supportsMemoryTransfer(const Types::UUID& from, const Types::UUID& to) const {
    // Both platforms keep their memory on the host.
    return supportsPlatform(from) && supportsPlatform(to);
}

// Platforms are checked before the creator runs, so the creator only sees supported ones.
// `instance` is assigned only on success, and the clip duration is not used.
Result OwnAbstraction::createPushTransformInstance(const Types::UUID& input, const Types::UUID& processing,
                                                   const Types::UUID& output, uint64_t,
                                                   SharedPtr<ITransformInstance>& instance) {
    // Going through pointers avoids copying the ids; the first unsupported one, in the order
    // input, processing, output, is named in the error.
    for (const Types::UUID* platform : {&input, &processing, &output})
        if (!supportsPlatform(*platform))
            return Result(Result::UnsupportedPlatform, std::string("Platform '") +
                                                           Platform::platformName(*platform) +
                                                           "' is not supported by this transform");
    try {
        // The creator reports failure by throwing or by returning null; both are turned into a
        // returned Result here.
        auto made = creator_(input, processing, output);
        if (!made)
            return Result(Result::GeneralError, "Out of memory creating a transform instance");
        instance = std::move(made);
        return Result::ok();
    } catch (const Result& failed) {
        // A thrown Result already carries its code and text, so it is passed on unchanged.
        return failed;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for `std::exception`, its base class, because
        // the first matching handler wins.
        return Result(Result::GeneralError, "Out of memory creating a transform instance");
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

// The instance argument is left untouched; only push instances can be made from this abstraction.
Result OwnAbstraction::createCpuDecompressionTransformInstance(const Types::UUID&,
                                                               SharedPtr<ITransformInstance>&) {
    return Result(Result::NotImplemented, "CPU decompression not implemented");
}

Result OwnAbstraction::createGpuRenderTransformInstance(const Types::UUID&, const Types::UUID&,
                                                        const Types::UUID&, uint64_t,
                                                        SharedPtr<ITransformInstance>&) {
    return Result(Result::NotImplemented, "GPU decompression not implemented");
}

} // namespace ZorvImageSdk::Transform
