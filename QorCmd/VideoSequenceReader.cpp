// Picture frames of a dump directory, counted once at construction.
#include "QorCmd/VideoSequenceReader.h"

#include "QorCmd/DumpLayout.h"
#include "Result.h"

#include <filesystem>

namespace QorLib::Input {

namespace fs = std::filesystem;

namespace {

// Serves the pictures of a dump directory as stored bytes, one file per frame. The constructor
// first turns the directory into a file pattern, which throws if the track folder is missing, and
// then builds the file sequence from it. Size and data requests pass the same frame check before
// they touch that sequence.
std::string videoPattern(std::string_view directory) {
    const fs::path track = fs::path(directory) / DumpLayout::kVideoTrack;
    if (!fs::exists(track))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "No video file sequence found in " << track << ".");
    return (track / DumpLayout::kFramePattern).string();
}

} // namespace

VideoSequenceReader::VideoSequenceReader(std::string_view directory)
    : m_directory(directory), m_frames(videoPattern(directory)) {}

// Frames count from 0: with 24 files, 23 is the last valid number and 24 throws. An empty sequence
// refuses every number.
void VideoSequenceReader::checkFrame(std::uint64_t frame) const {
    if (frame >= m_frames.fileCount())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Invalid frameNumber. There are only " << m_frames.fileCount() << " frames.");
}

void VideoSequenceReader::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    checkFrame(frame);
    m_frames.read(frame, data);
}

std::uint64_t VideoSequenceReader::imageDataSize(std::uint64_t frame) {
    checkFrame(frame);
    return m_frames.size(frame);
}

std::uint64_t VideoSequenceReader::frameCount() {
    return m_frames.fileCount();
}

ImageEssenceType VideoSequenceReader::imageEssenceType() {
    return ImageEssenceType::Unknown;
}

} // namespace QorLib::Input
