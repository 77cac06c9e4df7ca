// The interpreter registry and its default list.
#include "Services/Interpreters/MetadataInterpreterRegistry.h"

#include "Services/Interpreters/BlackmagicMetadataInterpreter.h"
#include "Services/Interpreters/BrandPlaceholderMetadataInterpreter.h"
#include "Services/Interpreters/DJIMetadataInterpreter.h"
#include "Services/Interpreters/FujifilmMetadataInterpreter.h"
#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/KinefinityMetadataInterpreter.h"
#include "Services/Interpreters/REDMetadataInterpreter.h"
#include "Services/Interpreters/SonyMetadataInterpreter.h"
#include "Services/Interpreters/ZORVMetadataInterpreter.h"

#include <algorithm>

namespace kb {

// Supplies the default interpreters and runs a registry's own list over one clip. Each interpreter
// that accepts the context gets back the candidates it has just extracted, and its result is
// merged in list order, so moving an entry changes the order in which merge sees it. Colour is
// resolved once, after the loop, from everything collected.
const MetadataInterpreterRegistry::InterpreterList& MetadataInterpreterRegistry::defaultInterpreters() {
    // Initialisation of a local static is thread-safe, so several tasks may make the first call at
    // once, and the returned reference stays valid afterwards.
    static const InterpreterList list = [] {
        InterpreterList l;
        l.push_back(std::make_shared<SonyMetadataInterpreter>());
        l.push_back(std::make_shared<BlackmagicMetadataInterpreter>());
        l.push_back(std::make_shared<CanonMetadataInterpreter>());
        l.push_back(std::make_shared<PanasonicMetadataInterpreter>());
        l.push_back(std::make_shared<ZORVMetadataInterpreter>());
        l.push_back(std::make_shared<NikonMetadataInterpreter>());
        l.push_back(std::make_shared<FujifilmMetadataInterpreter>());
        l.push_back(std::make_shared<DJIMetadataInterpreter>());
        l.push_back(std::make_shared<GoProMetadataInterpreter>());
        l.push_back(std::make_shared<REDMetadataInterpreter>());
        l.push_back(std::make_shared<ZCamMetadataInterpreter>());
        l.push_back(std::make_shared<KinefinityMetadataInterpreter>());
        l.push_back(std::make_shared<PanavisionMetadataInterpreter>());
        l.push_back(std::make_shared<AppleMetadataInterpreter>());
        // Its canHandle accepts any context, so with this list at least one interpreter runs, and
        // its result is merged after those of the brands.
        l.push_back(std::make_shared<GenericMetadataInterpreter>());
        return l;
    }();
    return list;
}

InterpretedClipMetadata MetadataInterpreterRegistry::interpret(const MetadataContext& context) const {
    InterpretedClipMetadata result;
    for (const auto& interpreter : interpreters_) {
        // Null entries are skipped, and tested before the call that would dereference them.
        if (!interpreter || !interpreter->canHandle(context))
            continue;
        auto candidates = interpreter->extractCandidates(context);
        result.merge(interpreter->interpret(candidates, context));
    }
    // The typed lists are added behind the full one, so a gamma that an interpreter put in both is
    // resolved as two equal entries.
    std::vector<MetadataCandidate> colourInput = result.candidates;
    for (const auto* list : {&result.gammaCandidates, &result.gamutCandidates, &result.colorSpaceCandidates})
        colourInput.insert(colourInput.end(), list->begin(), list->end());
    result.resolvedColor = resolver_.resolveColor(colourInput);
    result.conflicts.insert(result.conflicts.end(), result.resolvedColor.conflicts.begin(),
                            result.resolvedColor.conflicts.end());
    // Compares with the warnings as they were before the loop, so two conflicts sharing a new
    // warning text add it twice. The loop also covers conflicts that came in through merge.
    const auto before = result.warnings;
    for (const auto& c : result.conflicts)
        if (std::find(before.begin(), before.end(), c.warning) == before.end())
            result.warnings.push_back(c.warning);
    return result;
}

InterpretedClipMetadata MetadataInterpreterRegistry::interpret(const NormalizedMetadata& metadata,
                                                               const ClipMetadata& clip) const {
    // The context is built without sidecar files and lives until the call returns.
    return interpret(MetadataContext(clip, metadata, {}));
}

} // namespace kb
