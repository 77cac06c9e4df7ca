// The interface of every metadata interpreter: one per camera brand plus a brand-neutral one.
#pragma once

#include "Models/CameraBrand.h"
#include "Models/InterpretedClipMetadata.h"
#include "Models/MetadataCandidate.h"
#include "Services/Interpreters/MetadataContext.h"

#include <string>
#include <vector>

namespace kb {

// Interpreters are immutable and called from several enrichment tasks at once.
class MetadataInterpreter {
public:
    virtual ~MetadataInterpreter() = default;

    virtual std::string id() const = 0;
    virtual std::vector<CameraBrand> supportedBrands() const = 0;
    virtual bool canHandle(const MetadataContext& context) const = 0;
    virtual std::vector<MetadataCandidate> extractCandidates(const MetadataContext& context) const = 0;
    // `candidates` is what extractCandidates returned for the same context.
    virtual InterpretedClipMetadata interpret(const std::vector<MetadataCandidate>& candidates,
                                              const MetadataContext& context) const = 0;
};

} // namespace kb
