// Where an MXF clip's header metadata gives it another length than the frames it is read with.
#pragma once

#include <cstdint>

namespace QorLib::Input {

// The header's word on the clip's length (zorvmxf_get_header_duration) and the frames the file is read with:
// what a finished file's index places (`indexed`), or else the length another item of the header gives. A
// flipped bit in one duration would otherwise make a clip pass for shorter or longer than it is.
struct MxfLengthDisagreement {
    std::uint64_t header = 0;
    std::uint64_t frames = 0;
    bool indexed = false;
};

} // namespace QorLib::Input
