// Kinefinity cameras: Kinefinity and professional-application keys, KineLOG3/KineLOG curves
// and the KineCOLOR gamut. It only fills fields the brand-neutral result left empty.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"

namespace kb {

class KinefinityMetadataInterpreter : public MetadataInterpreter {
public:
    KinefinityMetadataInterpreter() = default;
    explicit KinefinityMetadataInterpreter(MetadataMappingDatabase mappings)
        : mappings_(std::move(mappings)) {}

    std::string id() const override { return "kinefinity"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::kinefinity}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    static std::string kinefinityContextText(const MetadataContext& context);
    static bool hasLogHint(const std::string& text);

private:
    MetadataMappingDatabase mappings_;
};

} // namespace kb
