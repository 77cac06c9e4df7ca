// The running application's kit environment.
#include "GenericRawKit/RawKitEnvironment.h"

#include "GenericRawKit/RawCLIProvider.h"

#include <cstdlib>
#include <system_error>

namespace kb {

namespace {

std::optional<std::filesystem::path> runningExecutableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

} // namespace

RawKitEnvironment RawKitEnvironment::withResources(std::optional<std::filesystem::path> resourcesFolder,
                                                   std::optional<std::filesystem::path> executableFolder) {
    RawKitEnvironment env;
    env.resourcesFolder = resourcesFolder;
    env.executableFolder = std::move(executableFolder);
    // The provider reads PATH when it is made, so a tool installed later is found on the next request.
    env.findTool = [resourcesFolder](std::string_view name) -> std::optional<std::filesystem::path> {
        const char* path = std::getenv("PATH");
        const RawCLIProvider provider(resourcesFolder,
                                      path ? std::optional<std::string>(path) : std::nullopt);
        return provider.url(name);
    };
    return env;
}

RawKitEnvironment RawKitEnvironment::application() {
    return withResources(RawCLIProvider::mainResourcesFolder(), runningExecutableFolder());
}

} // namespace kb
