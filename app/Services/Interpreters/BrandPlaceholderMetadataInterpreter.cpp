// Default behaviour of the placeholder brands.
#include "Services/Interpreters/BrandPlaceholderMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Interpreters/MetadataMappingDatabase.h"
#include "Services/Tools/MetadataText.h"

namespace kb {

// Recognises a placeholder brand by searching the path and the metadata values for its word, then
// lets the mapping table and the generic interpreter do the rest. Nothing here derives a curve, a
// gamut or a model from brand rules: extractCandidates only queries the table, and interpret adds
// those candidates to the brand-neutral result. The brand, the search word and the source label
// come from the constructor.
bool BrandPlaceholderMetadataInterpreter::canHandle(const MetadataContext& context) const {
    auto haystack = interp::lowerJoined({context.filePath}, context.normalizedMetadata);
    if (metatext::contains(haystack, brandNeedle_))
        return true;
    // Second chance after the search word: the brand's own raw name, lower-cased because the
    // haystack is.
    for (auto brand : supportedBrands())
        if (metatext::contains(haystack, metatext::lower(rawValue(brand))))
            return true;
    return false;
}

std::vector<MetadataCandidate>
BrandPlaceholderMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    auto brands = supportedBrands();
    // supportedBrands is virtual, so an override may return an empty list; front() on that would
    // be undefined behaviour.
    if (brands.empty())
        return {};
    MetadataMappingDatabase mappings(MetadataMappingDatabase::loadMappings());
    std::string text = context.filePath;
    // The space keeps the end of one value from fusing with the start of the next into a false
    // match.
    for (const auto& [k, v] : context.normalizedMetadata.fields())
        text += " " + v;
    return mappings.candidates(brands.front(), text, source_);
}

InterpretedClipMetadata
BrandPlaceholderMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& c,
                                               const MetadataContext& context) const {
    auto base = GenericMetadataInterpreter::baseResult(context);
    interp::addCandidates(base, c, source_);
    return base;
}

} // namespace kb
