// Kind of sound essence a clip carries, as clip sources report it.
#pragma once

#include <cstdint>

namespace QorLib {

enum class AudioEssenceType : std::uint8_t {
    None = 0,
    Unknown = 1,
    Pcm = 2, // linear PCM
};

} // namespace QorLib
