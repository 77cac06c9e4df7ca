// Where a format kit finds the application's resources, its own executable's folder and the
// command-line tools. Kits read these on every request; tests give their own.
#pragma once

#include "GenericRawKit/KitToolFinder.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kb {

struct RawKitEnvironment {
    // The application's resources (`../share/kestrelbay` beside the executable's folder).
    std::optional<std::filesystem::path> resourcesFolder;
    // The folder of the running executable; r3d-bridge sits there.
    std::optional<std::filesystem::path> executableFolder;
    // The tool search by executable name: the resources' Tools first, then the install folders and
    // PATH; never the current working folder.
    KitToolFinder findTool;

    // The running application's folders and the standard tool search over its resources.
    static RawKitEnvironment application();

    std::optional<std::filesystem::path> tool(std::string_view name) const {
        return findTool ? findTool(name) : std::nullopt;
    }
};

} // namespace kb
