// Sony cameras: acquisition-record gamma, recording mode, frame rates and the LTC
// change-table timecode.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"

namespace kb {

class SonyMetadataInterpreter : public MetadataInterpreter {
public:
    SonyMetadataInterpreter() = default;
    explicit SonyMetadataInterpreter(MetadataMappingDatabase mappings) : mappings_(std::move(mappings)) {}

    std::string id() const override { return "sony"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::sony}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    static std::optional<std::string> acquisitionValue(const std::string& name,
                                                       const NormalizedMetadata& metadata);
    // Digits of the text as HH:MM:SS:FF (last eight, padded with zeros on the left).
    static std::optional<std::string> ltcTimecode(const std::string& text);
    static std::optional<ClipTimecode> sonyLTCTimecode(const NormalizedMetadata& metadata);

private:
    std::optional<std::string> gammaText(const NormalizedMetadata& metadata) const;
    MetadataMappingDatabase mappings_;
};

} // namespace kb
