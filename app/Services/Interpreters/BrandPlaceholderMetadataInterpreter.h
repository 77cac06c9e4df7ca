// Brands without code of their own (Canon, Panasonic, Nikon, GoPro, Z CAM, Panavision,
// Apple): recognised by a word, coloured by the mapping table, otherwise brand-neutral.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"

namespace kb {

// Gives several camera brands one shared implementation, parameterised by an id, a brand, a search
// word and a source label. The small structs below only pass those four values to the constructor,
// and everything else is inherited. canHandle uses the search word and the brand name,
// extractCandidates uses the brand to query the mapping table, and both extractCandidates and
// interpret stamp their output with the source label. The four members are set once and have no
// setters, so a placeholder brand behaves the same on each call.
class BrandPlaceholderMetadataInterpreter : public MetadataInterpreter {
public:
    // The search word must be given in lower case: canHandle looks for it as written in a
    // lower-cased haystack.
    BrandPlaceholderMetadataInterpreter(std::string id, CameraBrand brand, std::string brandNeedle,
                                        MetadataSource source)
        : id_(std::move(id)), brand_(brand), brandNeedle_(std::move(brandNeedle)), source_(source) {}

    std::string id() const override { return id_; }
    // Holds exactly one brand here, and extractCandidates reads just the front element, so further
    // brands in an override would widen canHandle but not the mapping lookup.
    std::vector<CameraBrand> supportedBrands() const override { return {brand_}; }
    const std::string& brandNeedle() const { return brandNeedle_; }
    MetadataSource source() const { return source_; }

    bool canHandle(const MetadataContext& context) const override;
    // Loads the mapping table afresh on every call.
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

private:
    std::string id_;
    CameraBrand brand_;
    std::string brandNeedle_;
    MetadataSource source_;
};

// A struct so that the inheritance and the constructor are public by default. Another brand of
// this kind needs just such a constructor.
struct CanonMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    CanonMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("canon", CameraBrand::canon, "canon",
                                              MetadataSource::canonMetadata) {}
};
struct PanasonicMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    PanasonicMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("panasonic", CameraBrand::panasonic, "panasonic",
                                              MetadataSource::panasonicMetadata) {}
};
struct NikonMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    NikonMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("nikon", CameraBrand::nikon, "nikon",
                                              MetadataSource::nikonMetadata) {}
};
struct GoProMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    GoProMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("gopro", CameraBrand::gopro, "gopro",
                                              MetadataSource::goproMetadata) {}
};
// The id has no space but the search word does, so the two cannot be swapped. The source is the
// shared heuristic label, as for Panavision and Apple; the other four brands have a label of their
// own.
struct ZCamMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    ZCamMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("zcam", CameraBrand::zCam, "z cam", MetadataSource::heuristic) {
    }
};
struct PanavisionMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    PanavisionMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("panavision", CameraBrand::panavision, "panavision",
                                              MetadataSource::heuristic) {}
};
struct AppleMetadataInterpreter : BrandPlaceholderMetadataInterpreter {
    AppleMetadataInterpreter()
        : BrandPlaceholderMetadataInterpreter("apple", CameraBrand::apple, "apple",
                                              MetadataSource::heuristic) {}
};

} // namespace kb
