// The ProRes-in-MXF sink's factory and its load-time registration.
#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/MxfWriter.h"
#include "Output/ProResWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

// Registers a factory that wraps an MxfWriter in a ProResWriter, which takes ownership of it. The
// registry calls supports() first and create() only after a yes; both parse the codec name and
// test it with isProRes.
bool isProRes(Clip::VideoCodec codec) {
    return imageEssenceType(codec) == ImageEssenceType::ProRes;
}

// Claims ".mxf" outputs whose codec is one of the six ProRes flavours, by their JSON names.
class ProResSinkFactory : public IClipSinkFactory {
public:
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        const auto videoCodec = fromString<Clip::VideoCodec>(codec);
        // Repeats the check from supports(), since create() can also be called directly.
        if (!isProRes(videoCodec))
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Invalid codec for ProResWriter: " << codec);
        return std::make_unique<ProResWriter>(std::make_unique<MxfWriter>(path), videoCodec);
    }

    bool supports(std::string_view path, std::string_view codec) const override {
        // A ".mxf" path without a codec is left to the MXF sink's factory.
        if (getExtension(path) != ".mxf" || codec.empty())
            return false;
        // An exception while parsing the name counts as a no, so the registry's search goes on to
        // the next factory.
        try {
            return isProRes(fromString<Clip::VideoCodec>(codec));
        } catch (...) {
            return false;
        }
    }
};

} // namespace

const ClipSinkFactoryRegistrar gProResSinkFactoryRegistrar("ProResSinkFactory",
                                                           std::make_unique<ProResSinkFactory>());

} // namespace QorLib::Output
