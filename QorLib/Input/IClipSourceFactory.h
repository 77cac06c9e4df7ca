// Opens clip sources of one format; held by the source registry.
#pragma once

#include "Input/IClipSource.h"

#include <memory>
#include <string_view>

namespace QorLib::Input {

class IClipSourceFactory {
public:
    virtual ~IClipSourceFactory() = default;
    virtual std::unique_ptr<IClipSource> create(std::string_view path) const = 0;
    // Never throws: a factory that probes by building the source answers false on failure.
    virtual bool supports(std::string_view path) const = 0;
    // The source when the factory supports the path, else null: what supports and create do together, for
    // factories that probe by building the source without building it twice.
    virtual std::unique_ptr<IClipSource> createIfSupported(std::string_view path) const {
        return supports(path) ? create(path) : nullptr;
    }
};

} // namespace QorLib::Input
