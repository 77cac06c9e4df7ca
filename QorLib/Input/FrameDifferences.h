// The findings of clip comparison and checksum verification, and the per-clip result object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QorLib::Input {

// Frame number to messages, ascending; the key -1 holds clip-level findings.
using FrameDiffMap = std::map<std::int64_t, std::vector<std::string>>;

// (passed, possible): possible when the clips could be checked at all, passed when they were and
// nothing was found.
using VerifyResult = std::pair<bool, bool>;

// {"clipA":..,"clipB":..|null,"staticMetadata":[..]?,"dynamicMetadata":[{"frame":..,"diffs":[..]}..]?}
// as compact JSON, members in that order; texts that are not UTF-8 are kept with replacement characters.
std::string resultJson(std::string_view clipA, std::optional<std::string_view> clipB,
                       const std::vector<std::string>& staticDiffs, const FrameDiffMap& frameDiffs);

// Eight lower-case hexadecimal digits.
std::string checksumText(std::uint32_t value);

} // namespace QorLib::Input
