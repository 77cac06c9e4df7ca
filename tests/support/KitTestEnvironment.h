// A kit environment for tests: resources in a temporary folder whose Tools folder is the only
// place the tool search looks, so fake tools decide what a kit sees.
#pragma once

#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawKitEnvironment.h"
#include "TempDir.h"

#include <filesystem>
#include <map>
#include <string>

namespace kbtest {

class KitTestEnvironment {
public:
    KitTestEnvironment() { std::filesystem::create_directories(tools()); }

    std::filesystem::path resources() const { return dir_.path() / "Resources"; }
    std::filesystem::path tools() const { return resources() / "Tools"; }
    const TempDir& dir() const { return dir_; }

    // A fake tool: a shell script in the Tools folder.
    std::filesystem::path addTool(const std::string& name, const std::string& body) const {
        return writeScript(tools() / name, body);
    }
    // A real program under the name the kit looks for.
    std::filesystem::path linkTool(const std::string& name, const std::filesystem::path& target) const {
        std::filesystem::create_symlink(target, tools() / name);
        return tools() / name;
    }

    // Only the Tools folder is searched: a tool installed on this machine never leaks in.
    kb::RawKitEnvironment environment() const {
        kb::RawKitEnvironment env;
        env.resourcesFolder = resources();
        const auto folder = tools();
        env.findTool = [folder](std::string_view name) -> std::optional<std::filesystem::path> {
            const auto candidate = folder / std::string(name);
            if (kb::isExecutableFile(candidate))
                return candidate;
            return std::nullopt;
        };
        return env;
    }

private:
    TempDir dir_;
};

} // namespace kbtest
