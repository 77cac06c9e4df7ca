// The EXR sink's factory and its load-time registration; the codec names compression and data type.
// The writer comes from the EXR module, opened by the first create (Utils/ExrLibrary): choosing a
// sink by its file name loads nothing.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Utils/ExrLibrary.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

class ExrSinkFactory : public IClipSinkFactory {
public:
    // "exr_piz/f32": compression before the first "/", data type after it.
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        return Exr::makeWriter(path, codec);
    }

    bool supports(std::string_view path, std::string_view) const override {
        return getExtension(path) == ".exr";
    }
};

} // namespace

const ClipSinkFactoryRegistrar gExrSinkFactoryRegistrar("ExrSinkFactory", std::make_unique<ExrSinkFactory>());

} // namespace QorLib::Output
