// Runs every matching interpreter on one clip, merges their results in list order and
// resolves the clip's colour description.
#pragma once

#include "Services/Interpreters/MetadataInterpreter.h"
#include "Services/Pipeline/MetadataResolver.h"

#include <memory>
#include <vector>

namespace kb {

class MetadataInterpreterRegistry {
public:
    using InterpreterList = std::vector<std::shared_ptr<const MetadataInterpreter>>;

    explicit MetadataInterpreterRegistry(InterpreterList interpreters)
        : interpreters_(std::move(interpreters)) {}

    // Sony, Blackmagic, Canon, Panasonic, ZORV, Nikon, Fujifilm, DJI, GoPro, RED, Z CAM,
    // Kinefinity, Panavision, Apple, generic. Built once per process.
    static const InterpreterList& defaultInterpreters();

    const InterpreterList& interpreters() const { return interpreters_; }
    const MetadataResolver& resolver() const { return resolver_; }

    InterpretedClipMetadata interpret(const MetadataContext& context) const;
    InterpretedClipMetadata interpret(const NormalizedMetadata& metadata, const ClipMetadata& clip) const;

private:
    InterpreterList interpreters_;
    MetadataResolver resolver_;
};

} // namespace kb
