// The EXR module's entry. The module holds the EXR code and links OpenEXR; the library's own
// functions it calls (errors, file writing, metadata texts, the worker pool) are the program's,
// which exports them (Output/ExrModuleSymbols.list), so both share one state.
#include "Output/ExrModule.h"

#include "Metadata/EnumText.h"
#include "Output/ExrWriter.h"

#include <memory>

using namespace QorLib;

extern "C" __attribute__((visibility("default"))) Output::IClipFileWriter*
qorlib_exr_make_writer(std::string_view path, std::string_view codec) {
    static_assert(std::is_same_v<decltype(&qorlib_exr_make_writer), Output::ExrWriterEntry>);
    auto writer = std::make_unique<Output::ExrWriter>(path);
    // Without "/" the whole text goes to both conversions, so one of them fails.
    if (!codec.empty()) {
        const auto slash = codec.find('/');
        const std::string_view compression = slash == std::string_view::npos ? codec : codec.substr(0, slash);
        const std::string_view dataType = slash == std::string_view::npos ? codec : codec.substr(slash + 1);
        writer->setCompression(fromString<ExrCompression>(compression), fromString<DataType>(dataType));
    }
    return writer.release();
}
