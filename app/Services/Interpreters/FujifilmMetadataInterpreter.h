// Fujifilm GFX and X series: model, F-Log curve and gamut, picture profile (film simulation).
// Its brand text and model lookup are shared with the DJI interpreter.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"

#include <functional>
#include <initializer_list>
#include <string_view>

namespace kb {

class FujifilmMetadataInterpreter : public MetadataInterpreter {
public:
    FujifilmMetadataInterpreter() = default;
    explicit FujifilmMetadataInterpreter(MetadataMappingDatabase mappings) : mappings_(std::move(mappings)) {}

    std::string id() const override { return "fujifilm"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::fujifilm}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

    // Path, maker, model, codec, picture profile, video format and every value, lower-cased.
    static std::string fujifilmMetadataText(const MetadataContext& context);
    static std::optional<std::string> knownFujifilmCamera(const std::string& text);
    // The first value of `keys` unless blank or the brand word itself, else `table` of the text.
    static std::optional<std::string>
    cameraModel(const NormalizedMetadata& metadata, const std::string& text,
                std::initializer_list<std::string_view> keys, std::string_view brandWord,
                const std::function<std::optional<std::string>(const std::string&)>& table);
    static std::optional<std::string> fujifilmCameraModel(const NormalizedMetadata& metadata,
                                                          const std::string& text);
    static std::optional<std::string> fujifilmGamma(const NormalizedMetadata& metadata,
                                                    const std::string& text);
    static std::optional<std::string> fujifilmGamut(const NormalizedMetadata& metadata,
                                                    const std::string& text);
    static std::optional<std::string> fujifilmPictureProfile(const NormalizedMetadata& metadata,
                                                             const std::string& text);

private:
    MetadataMappingDatabase mappings_;
};

} // namespace kb
