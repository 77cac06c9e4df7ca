// Registry entry for camera QuickTime movies: ".mov" files on which a source can be built.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/IClipSourceFactory.h"
#include "Input/QuicktimeSource.h"
#include "Logger.h"
#include "Result.h"
#include "Utils/IoUtils.h"

#include <exception>
#include <memory>

namespace {

using namespace QorLib;
using namespace QorLib::Input;

class QuicktimeSourceFactory : public IClipSourceFactory {
public:
    std::unique_ptr<IClipSource> create(std::string_view path) const override {
        return std::make_unique<QuicktimeSource>(path);
    }

    // Opens the whole movie to be sure; a movie we cannot read is not ours and answers false.
    bool supports(std::string_view path) const override { return openIfSupported(path) != nullptr; }

    std::unique_ptr<IClipSource> openIfSupported(std::string_view path) const override {
        if (getExtension(path) != ".mov")
            return nullptr;
        try {
            return std::make_unique<QuicktimeSource>(path);
        } catch (const ErrorValue& e) {
            QORLIB_LOG(LogLevel::Debug, "Quicktime Source could not be created: " << e.msg());
            return nullptr;
        } catch (const std::exception& e) {
            QORLIB_LOG(LogLevel::Debug, "Quicktime Source could not be created: " << e.what());
            return nullptr;
        }
    }
};

const ClipSourceFactoryRegistrar gQuicktimeSourceFactoryRegistrar("QuicktimeSourceFactory",
                                                                  std::make_unique<QuicktimeSourceFactory>());

} // namespace
