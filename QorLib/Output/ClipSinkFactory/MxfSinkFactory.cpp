// The MXF sink's factory (copies of clips, no codec) and its load-time registration.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/MxfWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

// Declines every codec, so that ProRes output into MXF falls through to the ProRes factory.
class MxfSinkFactory : public IClipSinkFactory {
public:
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "MxfSink output format doesn't support any codecs, yet.");
        return std::make_unique<MxfWriter>(path);
    }

    bool supports(std::string_view path, std::string_view codec) const override {
        return codec.empty() && getExtension(path) == ".mxf";
    }
};

} // namespace

const ClipSinkFactoryRegistrar gMxfSinkFactoryRegistrar("MxfSinkFactory", std::make_unique<MxfSinkFactory>());

} // namespace QorLib::Output
