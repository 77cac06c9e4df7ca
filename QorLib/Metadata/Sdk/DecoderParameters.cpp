// Decoder parameters: copies of the right dynamic type.
#include "Metadata/Sdk/DecoderParameters.h"

namespace QorLib::Sdk {

DecoderParameters::~DecoderParameters() = default;

// Not pure, so a plain DecoderParameters can be cloned too. A derived class that omits its own
// override would be sliced to the shared fields here without any compile error.
std::unique_ptr<DecoderParameters> DecoderParameters::clone() const {
    return std::make_unique<DecoderParameters>(*this);
}

std::unique_ptr<DecoderParameters> ZorvRawDecoderParameters::clone() const {
    return std::make_unique<ZorvRawDecoderParameters>(*this);
}

std::unique_ptr<DecoderParameters> ZorvCoreDecoderParameters::clone() const {
    return std::make_unique<ZorvCoreDecoderParameters>(*this);
}

} // namespace QorLib::Sdk
