// The dump reader's factory and its load-time registration with the clip-source registry.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "QorCmd/DumpReader.h"

#include <exception>

namespace QorLib::Input {

namespace {

// Sorts after the raw frame-sequence factory, so it gets only the folders that one declines.
class DumpSourceFactory : public IClipSourceFactory {
public:
    std::unique_ptr<IClipSource> create(std::string_view path) const override {
        return std::make_unique<DumpReader>(path);
    }

    bool supports(std::string_view path) const override {
        try {
            DumpReader trial(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

} // namespace

const ClipSourceFactoryRegistrar gDumpSourceFactoryRegistrar("DumpSourceFactory",
                                                             std::make_unique<DumpSourceFactory>());

} // namespace QorLib::Input
