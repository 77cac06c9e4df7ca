// The TIFF sink's factory and its load-time registration.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/TifWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

// Offers TifWriter to the clip output code through one stateless factory object, which a registrar
// receives during static initialisation.
class TifSinkFactory : public IClipSinkFactory {
public:
    // Looks only at the codec, never at the extension, so a caller wanting the extension checked
    // asks supports() first.
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Tiff output format doesn't support any codecs");
        return std::make_unique<TifWriter>(path);
    }

    bool supports(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            return false;
        // "TifSinkFactory" accepts on the extension alone; the file need not exist.
        const std::string extension = getExtension(path);
        return isTifExt(extension);
    }
};

} // namespace

const ClipSinkFactoryRegistrar gTifSinkFactoryRegistrar("TifSinkFactory", std::make_unique<TifSinkFactory>());

} // namespace QorLib::Output
