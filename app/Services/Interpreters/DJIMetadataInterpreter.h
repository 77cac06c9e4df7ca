// DJI drones and cameras: model, D-Log curve and gamut, CinemaDNG detection and the D-Log
// inference for ProRes files whose container claims Rec.709.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"

namespace kb {

// Exposes the DJI rules as static helpers beside the three interpreter overrides. The helpers work
// only on the metadata and text passed in, so extractCandidates and interpret can each call them
// and reach the same answers for the same context. An empty optional means that nothing was
// recognised. Only the mapping table is stored, and it is fixed at construction.
class DJIMetadataInterpreter : public MetadataInterpreter {
public:
    DJIMetadataInterpreter() = default;
    explicit DJIMetadataInterpreter(MetadataMappingDatabase mappings) : mappings_(std::move(mappings)) {}

    std::string id() const override { return "dji"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::dji}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    static std::optional<std::string> knownDJICamera(const std::string& text);
    static std::optional<std::string> djiCameraModel(const NormalizedMetadata& metadata,
                                                     const std::string& text);
    // Asked first by the gamma, gamut and profile helpers, so a change to its answer changes all
    // three.
    static bool isDJICinemaDNG(const NormalizedMetadata& metadata, const std::string& text);
    static std::optional<std::string> djiGamma(const NormalizedMetadata& metadata, const std::string& text);
    // Calls djiGamma itself, so gamma and gamut stay in step without the caller passing one to the
    // other.
    static std::optional<std::string> djiGamut(const NormalizedMetadata& metadata, const std::string& text);
    static std::optional<std::string> djiPictureProfile(const NormalizedMetadata& metadata,
                                                        const std::string& text);
    static bool shouldInferDJILog(const NormalizedMetadata& metadata, const std::string& text);
    // Sees the text alone; shouldInferDJILog adds the metadata values before asking it.
    static bool isDJIProResLogInferenceContext(const std::string& text);
    // Expects a value from djiGamma or djiGamut together with the same text they were given; with
    // another text the check for an inferred value could come out differently.
    static void appendDJIColorCandidate(MetadataSemanticType type, const std::optional<std::string>& value,
                                        const std::string& rawKey, const std::string& text,
                                        std::vector<MetadataCandidate>& list);

private:
    MetadataMappingDatabase mappings_;
};

} // namespace kb
