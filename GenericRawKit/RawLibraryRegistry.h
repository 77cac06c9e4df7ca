// The ordered list of format kits that picks the kit for a file.
#pragma once

#include "GenericRawKit/RawFormatLibrary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kb {

struct RawLibraryRegistry {
    // Order is priority when several kits claim one file.
    std::vector<std::shared_ptr<const RawFormatLibrary>> libraries;
    std::set<std::string> disabledLibraryIDs;

    RawLibraryRegistry(std::vector<std::shared_ptr<const RawFormatLibrary>> libraries = {},
                       std::set<std::string> disabledLibraryIDs = {})
        : libraries(std::move(libraries)), disabledLibraryIDs(std::move(disabledLibraryIDs)) {}

    // The first enabled kit that claims the file; disabled kits are never asked.
    std::shared_ptr<const RawFormatLibrary> library(const std::filesystem::path& file) const;
    // One entry per kit id; a disabled kit reads disabledByUser without being asked.
    std::map<std::string, RawLibraryAvailability> availability() const;
};

} // namespace kb
