// Blackmagic Design interpretation; unlike the other brands it does not start from the
// brand-neutral result.
#include "Services/Interpreters/BlackmagicMetadataInterpreter.h"

#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

namespace kb {

bool BlackmagicMetadataInterpreter::canHandle(const MetadataContext& context) const {
    if (metatext::endsWith(metatext::lower(context.filePath), ".braw"))
        return true;
    const auto& m = context.normalizedMetadata;
    std::vector<std::string> words;
    for (const auto& v : {context.detectedMake, context.detectedModel,
                          m.value({"Make", "Manufacturer", "Camera Manufacturer", "Device Manufacturer"}),
                          m.value({"Model", "Camera Model", "Device Model Name"})})
        if (v)
            words.push_back(*v);
    if (metatext::contains(metatext::lower(metatext::join(words, " ")), "blackmagic"))
        return true;
    auto text = metatext::lower(m.joinedValues());
    return metatext::containsAny(text, {"blackmagic raw", "blackmagic design film", "braw"});
}

std::vector<MetadataCandidate>
BlackmagicMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    return mappings_.candidates(CameraBrand::blackmagicDesign, context.normalizedMetadata.joinedValues(),
                                MetadataSource::blackmagicBRAW);
}

InterpretedClipMetadata
BlackmagicMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                         const MetadataContext&) const {
    InterpretedClipMetadata r;
    r.raw.format = "Blackmagic RAW";
    r.gammaCandidates = interp::ofType(candidates, MetadataSemanticType::gamma);
    r.gamutCandidates = interp::ofType(candidates, MetadataSemanticType::gamut);
    r.candidates = candidates;
    r.sources = {MetadataSource::blackmagicBRAW};
    return r;
}

} // namespace kb
