// The EXR sink's factory and its load-time registration; the codec names compression and data type.
#include "Metadata/EnumText.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/ExrWriter.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

class ExrSinkFactory : public IClipSinkFactory {
public:
    // "exr_piz/f32": compression before the first "/", data type after it. Without "/" the whole
    // text goes to both conversions, so one of them fails.
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        auto writer = std::make_unique<ExrWriter>(path);
        if (!codec.empty()) {
            const auto slash = codec.find('/');
            const std::string_view compression =
                slash == std::string_view::npos ? codec : codec.substr(0, slash);
            const std::string_view dataType =
                slash == std::string_view::npos ? codec : codec.substr(slash + 1);
            writer->setCompression(fromString<ExrCompression>(compression), fromString<DataType>(dataType));
        }
        return writer;
    }

    bool supports(std::string_view path, std::string_view) const override {
        return getExtension(path) == ".exr";
    }
};

} // namespace

const ClipSinkFactoryRegistrar gExrSinkFactoryRegistrar("ExrSinkFactory", std::make_unique<ExrSinkFactory>());

} // namespace QorLib::Output
