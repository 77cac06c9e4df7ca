// Clips of the camera maker ZORV (CORVEN, TALORA; ZORVRAW, MXF and ProRes): model, RAW or
// codec format, Kurv curve and ZORV Wide Gamut inference, colour science and timecode.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"

namespace kb {

class ZORVMetadataInterpreter : public MetadataInterpreter {
public:
    std::string id() const override { return "zorv"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::zorv}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    static std::string zorvMetadataText(const MetadataContext& context);
    static std::optional<std::string> zorvCameraModel(const NormalizedMetadata& metadata,
                                                      const std::string& filePath);
    static std::string zorvRawFormat(const NormalizedMetadata& metadata, const std::string& filePath,
                                     const std::optional<std::string>& codec);
    static std::string zorvProResFormat(const std::string& text);
    static std::string zorvGamma(const NormalizedMetadata& metadata, const std::string& filePath);
    static std::string zorvGamut(const NormalizedMetadata& metadata, const std::string& filePath);
    static std::optional<ClipTimecode> zorvTimecode(const NormalizedMetadata& metadata);
};

} // namespace kb
