// Origin of a seek in the library's file reader and writer.
#pragma once

#include <cstdint>

namespace QorLib {

// Any value other than Begin counts as End.
enum class SeekDir : std::uint8_t {
    Begin = 0,
    End = 1,
};

} // namespace QorLib
