// Blackmagic Design clips: mapping candidates and the RAW format name only.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"

namespace kb {

// Declares the interpreter for the Blackmagic Design brand and holds the mapping table it works
// with. The table is taken by value and moved into the member, so the interpreter keeps a table of
// its own; the default constructor leaves a default-constructed one. The overrides are const and
// cannot change it.
class BlackmagicMetadataInterpreter : public MetadataInterpreter {
public:
    BlackmagicMetadataInterpreter() = default;
    explicit BlackmagicMetadataInterpreter(MetadataMappingDatabase mappings)
        : mappings_(std::move(mappings)) {}

    std::string id() const override { return "blackmagic"; }
    std::vector<CameraBrand> supportedBrands() const override { return {CameraBrand::blackmagicDesign}; }
    bool canHandle(const MetadataContext& context) const override;
    std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const override;
    InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                      const MetadataContext& context) const override;

private:
    MetadataMappingDatabase mappings_;
};

} // namespace kb
