// The running application's kit environment.
#include "GenericRawKit/RawKitEnvironment.h"

#include "GenericRawKit/RawCLIProvider.h"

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

RawKitEnvironment RawKitEnvironment::application() {
    RawKitEnvironment env;
    env.resourcesFolder = RawCLIProvider::mainResourcesFolder();
    env.executableFolder = runningExecutableFolder();
    env.findTool = applicationToolFinder();
    return env;
}

} // namespace kb
