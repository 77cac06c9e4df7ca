// Opens clip sources of one format; held by the source registry.
#pragma once

#include "Input/IClipSource.h"

#include <memory>
#include <string>
#include <string_view>

namespace QorLib::Input {

class IClipSourceFactory {
public:
    virtual ~IClipSourceFactory() = default;
    virtual std::unique_ptr<IClipSource> create(std::string_view path) const = 0;
    // Never throws: a factory that probes by building the source answers false on failure.
    virtual bool supports(std::string_view path) const = 0;
    // The source for `path`, or null when this factory does not read it. A factory that probes by
    // building the source hands out that probe, so a clip is opened once rather than twice.
    virtual std::unique_ptr<IClipSource> openIfSupported(std::string_view path) const {
        return supports(path) ? create(path) : nullptr;
    }
    // Asked when no factory reads `path`: why this one does not, where a user can act on it (a clip of
    // its kind under a name it does not take). Empty otherwise; never throws.
    virtual std::string whyNotRead(std::string_view /*path*/) const { return {}; }
};

} // namespace QorLib::Input
