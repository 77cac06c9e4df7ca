// Decoder constraint records: copies of the right dynamic type.
#include "Metadata/Sdk/DecoderConstraints.h"

namespace QorLib::Sdk {

DecoderConstraints::~DecoderConstraints() = default;

std::unique_ptr<DecoderConstraints> ZorvRawDecoderConstraints::clone() const {
    return std::make_unique<ZorvRawDecoderConstraints>(*this);
}

std::unique_ptr<DecoderConstraints> ZorvCoreDecoderConstraints::clone() const {
    return std::make_unique<ZorvCoreDecoderConstraints>(*this);
}

} // namespace QorLib::Sdk
