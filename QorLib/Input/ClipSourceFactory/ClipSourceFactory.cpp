// The process-wide registry of clip-source factories.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"

#include "Result.h"

namespace QorLib::Input {

// Holds the process-wide map from names to factories and turns a path into an open source.
// Registrar objects fill the map through instance(); open() then walks it once for a factory that
// yields a source and, if none does, a second time for a reason to put in the error.
ClipSourceFactory& ClipSourceFactory::instance() {
    // Built on the first call, so registrars in other source files can use it whatever order
    // static objects are initialised in.
    static ClipSourceFactory registry;
    return registry;
}

void ClipSourceFactory::registerFactory(std::string_view name, std::unique_ptr<IClipSourceFactory> factory) {
    auto it = m_factories.find(name);
    if (it == m_factories.end())
        m_factories.emplace(std::string(name), std::move(factory));
    else
        it->second = std::move(factory);
}

std::unique_ptr<IClipSource> ClipSourceFactory::open(std::string_view path) const {
    for (const auto& [name, factory] : m_factories) {
        // An exception from a factory ends the search, and later factories are not asked.
        if (auto source = factory->openIfSupported(path))
            return source;
    }
    std::string why;
    // The first non-empty reason is kept.
    for (const auto& [name, factory] : m_factories)
        if (why.empty())
            why = factory->whyNotRead(path);
    QORLIB_THROW(ErrorCode::TYPE_NOT_SUPPORTED, "Failed to create a clip source for "
                                                    << path << ": file type not supported"
                                                    << (why.empty() ? "" : "; ") << why);
}

ClipSourceFactoryRegistrar::ClipSourceFactoryRegistrar(std::string_view name,
                                                       std::unique_ptr<IClipSourceFactory> factory) {
    ClipSourceFactory::instance().registerFactory(name, std::move(factory));
}

} // namespace QorLib::Input
