// Registry entry for raw frame sequences: ".cvr"/".cvx" patterns and frame files, and folders holding them.
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/CvrSource.h"
#include "Input/IClipSourceFactory.h"
#include "Logger.h"
#include "Utils/IoUtils.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace QorLib;
using namespace QorLib::Input;

class CvrSourceFactory : public IClipSourceFactory {
public:
    std::unique_ptr<IClipSource> create(std::string_view path) const override {
        return std::make_unique<CvrSource>(path, false);
    }

    // A folder is asked too: it is a clip when it holds a readable frame sequence, and goes on to the
    // factories after this one otherwise.
    bool supports(std::string_view path) const override {
        const std::string extension = getExtension(path);
        std::error_code ec;
        if (!isCvrFrameExt(extension) &&
            !std::filesystem::is_directory(std::filesystem::path(std::string(path)), ec))
            return false;
        try {
            CvrSource probe(path, true);
            return true;
        } catch (const std::exception& e) {
            QORLIB_LOG(LogLevel::Debug, "CVR Source could not be created: " << e.what());
            return false;
        }
    }
};

const ClipSourceFactoryRegistrar gCvrSourceFactoryRegistrar("CvrSourceFactory",
                                                            std::make_unique<CvrSourceFactory>());

} // namespace
