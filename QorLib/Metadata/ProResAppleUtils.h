// The ProRes flavours' four-character codec types, as containers and decoders name them.
#pragma once

#include "Metadata/ClipSets.h"

#include <cstdint>

namespace QorLib {

// Four-character code of a ProRes flavour, first character in the high byte ('apcn' = 0x6170636e).
// Throws INVALID_VALUE "Unexpected video codec value" for codecs that are not ProRes.
std::uint32_t getCoreMediaVideoCodec(Clip::VideoCodec codec);

} // namespace QorLib
