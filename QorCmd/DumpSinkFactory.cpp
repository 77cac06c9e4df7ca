// The dump writer's factory and its load-time registration with the clip-sink registry.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "QorCmd/DumpWriter.h"
#include "QorCmd/Logger.h"
#include "Result.h"
#include "Utils/IoUtils.h"

#include <exception>
#include <filesystem>
#include <string>

namespace QorLib::Output {

namespace {

// Registered under a name that sorts before the other sinks, so codec-less directories and
// .wav/.wave/.json/.csv files come here first.
class DumpSinkFactory : public IClipSinkFactory {
public:
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "DumpSinkFactory does not support codecs.");
        return std::make_unique<DumpWriter>(path);
    }

    bool supports(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            return false;
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::path(path), error)) {
            const std::string extension = getExtension(path);
            if (!isWavExt(extension) && extension != ".json" && extension != ".csv")
                return false;
        }
        try {
            DumpWriter trial(path);
        } catch (const std::exception& e) {
            const std::string warning = std::string("DumpSink could not be created: ") + e.what();
            QorCmd::qorLibLogger().log(LogLevel::Warning, warning.c_str(), __FILE__, __LINE__);
            return false;
        }
        return true;
    }
};

} // namespace

const ClipSinkFactoryRegistrar gDumpSinkFactoryRegistrar("DumpSinkFactory",
                                                         std::make_unique<DumpSinkFactory>());

} // namespace QorLib::Output
