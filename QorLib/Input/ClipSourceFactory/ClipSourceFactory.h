// The process-wide registry of clip-source factories: a path becomes an open source.
#pragma once

#include "Input/IClipSourceFactory.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace QorLib::Input {

// Factories are asked in byte order of their names, so the order of registration does not matter.
// Written only during load-time initialisation, read-only afterwards: no lock.
class ClipSourceFactory {
public:
    static ClipSourceFactory& instance();

    // A second factory under a taken name replaces (and destroys) the first.
    void registerFactory(std::string_view name, std::unique_ptr<IClipSourceFactory> factory);
    // The first factory that supports the path creates the source; TYPE_NOT_SUPPORTED when none does.
    std::unique_ptr<IClipSource> open(std::string_view path) const;

private:
    ClipSourceFactory() = default;
    std::map<std::string, std::unique_ptr<IClipSourceFactory>, std::less<>> m_factories;
};

struct ClipSourceFactoryRegistrar {
    ClipSourceFactoryRegistrar(std::string_view name, std::unique_ptr<IClipSourceFactory> factory);
};

} // namespace QorLib::Input
