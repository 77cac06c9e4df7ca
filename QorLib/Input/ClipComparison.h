// Whether two clips hold the same content: static and per-frame metadata, picture and sound bytes,
// frame by frame over the frames both hold (one clip may be a cut of the other).
#pragma once

#include "Input/FrameDifferences.h"
#include "Input/IClipSource.h"

#include <string>
#include <vector>

namespace QorLib::Input {

// A is "source 1", B "source 2". Clips whose frame ranges do not nest are not comparable:
// possible false and one message under -1. Static differences replace staticDiffs; frameDiffs is
// cleared first. When the clips differ and resultText is given, it receives the result object.
// Frame files (a path with a pattern) compared with a clip container: values only the container holds
// (timecode, descriptors, a creation time the frame files leave empty) are no difference.
VerifyResult compareClips(IClipSource& clipA, IClipSource& clipB, std::vector<std::string>& staticDiffs,
                          FrameDiffMap& frameDiffs, std::string* resultText, bool skipMetadata,
                          bool skipVideo, bool skipAudio);

// Static and per-frame metadata only; the per-frame documents are compared on the process-wide pool.
bool compareMetadata(IMetadataSource& sourceA, IMetadataSource& sourceB,
                     std::vector<std::string>& staticDiffs, FrameDiffMap& frameDiffs);
bool compareVideoFrames(IClipSource& clipA, IClipSource& clipB, FrameDiffMap& frameDiffs);
bool compareAudioFrames(IClipSource& clipA, IClipSource& clipB, FrameDiffMap& frameDiffs);

} // namespace QorLib::Input
