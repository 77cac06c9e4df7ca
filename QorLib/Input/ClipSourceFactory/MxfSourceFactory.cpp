// Registry entry for camera MXF clips: ".mxf" files (any case) on which a source can be built.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/IClipSourceFactory.h"
#include "Input/MxfSource.h"
#include "Logger.h"
#include "Utils/IoUtils.h"

#include <exception>
#include <memory>

namespace {

using namespace QorLib;
using namespace QorLib::Input;

class MxfSourceFactory : public IClipSourceFactory {
public:
    std::unique_ptr<IClipSource> create(std::string_view path) const override {
        return std::make_unique<MxfSource>(path);
    }

    // Opens the whole clip to be sure. An unfinished clip passes: it opens waiting for recovery.
    bool supports(std::string_view path) const override {
        try {
            return openIfSupported(path) != nullptr;
        } catch (const std::exception& e) {
            QORLIB_LOG(LogLevel::Debug, "MXF Source could not be created: " << e.what());
            return false;
        }
    }

    // No other source reads ".mxf" files: one that does not open raises its own reason, which the
    // registry's "file type not supported" would hide.
    std::unique_ptr<IClipSource> openIfSupported(std::string_view path) const override {
        if (getExtension(path) != ".mxf")
            return nullptr;
        return std::make_unique<MxfSource>(path);
    }
};

const ClipSourceFactoryRegistrar gMxfSourceFactoryRegistrar("MxfSourceFactory",
                                                            std::make_unique<MxfSourceFactory>());

} // namespace
