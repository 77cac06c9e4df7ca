// The brand-neutral interpreter: common maker, model, lens, recording, colour and timecode
// keys. Applies to every clip and is the base of most brand interpreters.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"

namespace kb {

class GenericMetadataInterpreter : public MetadataInterpreter {
public:
    std::string id() const override { return "generic"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::generic}; }
    bool canHandle(const MetadataContext&) const override { return true; }
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    // The brand-neutral result brand interpreters start from: interpret() of this
    // interpreter's own candidates.
    static InterpretedClipMetadata baseResult(const MetadataContext& context);
    static std::optional<ClipTimecode> firstTimecode(const NormalizedMetadata& metadata);
};

} // namespace kb
