// CRC-32C of frame bytes, and the check of a raw clip's stored frame checksums.
#pragma once

#include "Input/FrameDifferences.h"
#include "Input/IClipSource.h"
#include "Output/IClipSink.h"
#include "Span.h"

#include <cstdint>
#include <string>

namespace QorLib::Input {

// CRC-32C (Castagnoli), continued from the seed: the result for some bytes passed as the seed of
// the following bytes gives the checksum of both runs joined. Any thread may call it.
std::uint32_t calculateCrc32(span<const std::uint8_t> bytes, std::uint32_t seed);

// Recomputes each frame's checksum and compares it with the stored one (checksumValue for
// uncompressed raw, secondaryChecksumValue for HDE raw). Other essence types are not verifiable:
// one message under -1 and (false, false). A frame without checksum record raises NOT_FOUND "the clip
// has no frame checksums" (first frame) or "frame N has no checksum record". The result object goes into
// resultText when asked for and there are messages. Frames are read in cache-sized parts where the source
// can, else whole. The static metadata and every frame's sound are read too, as copy and export read them:
// a read that fails raises its error again, with its code, naming what was read ("The clip's header
// metadata cannot be read: ...", "Frame 3's sound cannot be read: ..."). With `copyCheck` (a sink that
// writes nothing, such as MxfWriter::checkingOnly()) the clip goes into it as copy puts it into its output:
// the header metadata opens it, each frame is pushed with its picture named by its size alone, and it is
// closed; what the sink refuses raises its error again naming the part ("The clip's header metadata cannot
// be written into a copy: ...", "Frame 3 cannot be written into a copy: ..."). A refusal for what the sink
// cannot hold (OPERATION_NOT_SUPPORTED: a limit of the writer, such as its eight sound channels) is no fault
// of the clip: the clip is checked on without it, and `copyLimit` (when given) gets the sink's words.
VerifyResult validateChecksums(IClipSource& clip, FrameDiffMap& frameDiffs, std::string* resultText = nullptr,
                               Output::IClipSink* copyCheck = nullptr, std::string* copyLimit = nullptr);

} // namespace QorLib::Input
