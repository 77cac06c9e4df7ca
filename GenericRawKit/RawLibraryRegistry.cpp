// Kit choice by list order and disabled ids.
#include "GenericRawKit/RawLibraryRegistry.h"

namespace kb {

std::shared_ptr<const RawFormatLibrary> RawLibraryRegistry::library(const std::filesystem::path& file) const {
    for (const auto& lib : libraries) {
        if (!lib || disabledLibraryIDs.count(lib->id()))
            continue;
        if (lib->canHandle(file))
            return lib;
    }
    return nullptr;
}

std::map<std::string, RawLibraryAvailability> RawLibraryRegistry::availability() const {
    std::map<std::string, RawLibraryAvailability> out;
    for (const auto& lib : libraries) {
        if (!lib)
            continue;
        auto id = lib->id();
        // With duplicate ids the first kit's state stands.
        if (out.count(id))
            continue;
        out[id] = disabledLibraryIDs.count(id) ? RawLibraryAvailability::disabledByUser : lib->availability();
    }
    return out;
}

} // namespace kb
