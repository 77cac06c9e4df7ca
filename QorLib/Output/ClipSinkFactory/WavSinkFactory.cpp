// The WAV sink's factory and its load-time registration.
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/WavWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

namespace QorLib::Output {

namespace {

// Offers WavWriter to the clip output code through one stateless factory object, which a registrar
// receives during static initialisation.
class WavSinkFactory : public IClipSinkFactory {
public:
    std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const override {
        if (!codec.empty())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "WavSink output format doesn't support any codecs, yet.");
        // The mode is fixed to kFilePerChannel; neither the path nor the codec can select another
        // one.
        return std::make_unique<WavWriter>(path, WavWriter::kFilePerChannel);
    }

    bool supports(std::string_view path, std::string_view codec) const override {
        // Refuses the same codecs as create(), so a pair accepted here does not make create()
        // throw for its codec.
        if (!codec.empty())
            return false;
        const std::string extension = getExtension(path);
        return isWavExt(extension);
    }
};

} // namespace

const ClipSinkFactoryRegistrar gWavSinkFactoryRegistrar("WavSinkFactory", std::make_unique<WavSinkFactory>());

} // namespace QorLib::Output
