// The default tool finder of the format kits.
#include "GenericRawKit/KitToolFinder.h"

#include "GenericRawKit/RawCLIProvider.h"

namespace kb {

KitToolFinder applicationToolFinder() {
    return [](std::string_view name) -> std::optional<std::filesystem::path> {
        if (auto found = RawToolLocator::executable(name))
            return std::filesystem::path(*found);
        return std::nullopt;
    };
}

} // namespace kb
