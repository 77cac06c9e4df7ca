// RED cameras and R3D files: RED's own keys as exact candidates and the IPP2 colour inference.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"

namespace kb {

class REDMetadataInterpreter : public MetadataInterpreter {
public:
    std::string id() const override { return "red"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::red}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    static bool isREDCameraText(const std::string& text);
    static std::string redRawFormat(const NormalizedMetadata& metadata);
    // "Brain", then "Model", then "Camera Type".
    static std::optional<std::string> redModel(const NormalizedMetadata& metadata);
};

} // namespace kb
