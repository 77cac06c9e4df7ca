// The process-wide registry of clip-sink factories.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"

#include "Result.h"

namespace QorLib::Output {

// Factories register themselves through static registrar objects, and open() later asks each in
// turn until one accepts the path and codec. The registry is a function-local static, built on
// first use, so registrars in different source files may run in any order.
ClipSinkFactory& ClipSinkFactory::instance() {
    static ClipSinkFactory registry;
    return registry;
}

void ClipSinkFactory::registerFactory(std::string_view name, std::unique_ptr<IClipSinkFactory> factory) {
    auto it = m_factories.find(name);
    if (it == m_factories.end())
        m_factories.emplace(std::string(name), std::move(factory));
    else
        it->second = std::move(factory);
}

std::unique_ptr<IClipFileWriter> ClipSinkFactory::open(std::string_view path, std::string_view codec) const {
    // The map is sorted by name: "MxfSinkFactory" is asked before "ProResSinkFactory", and its
    // refusal of a non-empty codec lets the latter answer.
    for (const auto& [name, factory] : m_factories) {
        if (factory->supports(path, codec))
            return factory->create(path, codec);
    }
    // The codec is not part of the message.
    QORLIB_THROW(ErrorCode::TYPE_NOT_SUPPORTED,
                 "Failed to create a clip sink for " << path << ": file type not supported");
}

ClipSinkFactoryRegistrar::ClipSinkFactoryRegistrar(std::string_view name,
                                                   std::unique_ptr<IClipSinkFactory> factory) {
    ClipSinkFactory::instance().registerFactory(name, std::move(factory));
}

} // namespace QorLib::Output
