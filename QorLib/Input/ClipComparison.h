// Whether two clips hold the same content: static and per-frame metadata, picture and sound bytes,
// frame by frame over the frames both hold (one clip may be a cut of the other).
#pragma once

#include "Input/FrameDifferences.h"
#include "Input/IClipSource.h"

#include <string>
#include <vector>

namespace QorLib::Input {

// Which frames a comparison of A with B pairs, as positions within each clip counted from 0: `count` frames
// from `firstA` of A with as many from `firstB` of B. Clips of different lengths are compared over the
// shorter one, which must lie within the other; `nested` is false (and `count` 0) when it does not.
struct ComparedFrames {
    std::int64_t framesA = 0; // the frames each clip holds
    std::int64_t framesB = 0;
    std::int64_t firstA = 0;
    std::int64_t firstB = 0;
    std::int64_t count = 0;
    bool nested = false;
};

// By the clips' start frame numbers and durations, as compareClips pairs their frames.
ComparedFrames comparedFrames(IMetadataSource& clipA, IMetadataSource& clipB);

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
