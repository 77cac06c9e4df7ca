// Component versions are fixed when the library is built; nothing is asked at run time.
#include "QorLibVersion.h"

#include <fmt/format.h>

namespace QorLib {

namespace {
constexpr int kHdeMajor = 5, kHdeMinor = 2, kHdePatch = 0;
constexpr int kMxfMajor = 4, kMxfMinor = 4, kMxfPatch = 13, kMxfBuild = 0;
} // namespace

std::string version() {
    return "0.5.8";
}

std::string openexrVersion() {
    return "3.3.2";
}

std::string hdeVersion() {
    return fmt::format("{}.{}.{}", kHdeMajor, kHdeMinor, kHdePatch);
}

std::string zorvimagesdkVersion() {
    return "9.0.1";
}

std::string ondrivalVersion() {
    return "5.4.1";
}

std::string proresVersion() {
    return "1.0.0";
}

std::string zorvmxfVersion() {
    return fmt::format("{}.{}.{}.{}", kMxfMajor, kMxfMinor, kMxfPatch, kMxfBuild);
}

} // namespace QorLib
