// The process-wide registry of clip-sink factories: an output path and codec become a file writer.
#pragma once

#include "Output/IClipSinkFactory.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace QorLib::Output {

// Factories are asked in byte order of their names, so the order of registration does not matter.
// Written only during load-time initialisation, read-only afterwards: no lock.
class ClipSinkFactory {
public:
    static ClipSinkFactory& instance();

    // A second factory under a taken name replaces (and destroys) the first.
    void registerFactory(std::string_view name, std::unique_ptr<IClipSinkFactory> factory);
    // The first factory that supports path and codec creates the writer; TYPE_NOT_SUPPORTED when
    // none does.
    std::unique_ptr<IClipFileWriter> open(std::string_view path, std::string_view codec) const;

private:
    ClipSinkFactory() = default;
    std::map<std::string, std::unique_ptr<IClipSinkFactory>, std::less<>> m_factories;
};

struct ClipSinkFactoryRegistrar {
    ClipSinkFactoryRegistrar(std::string_view name, std::unique_ptr<IClipSinkFactory> factory);
};

} // namespace QorLib::Output
