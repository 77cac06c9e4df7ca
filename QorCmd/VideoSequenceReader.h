// The pictures of a dump directory: "video_track00/frame%07d.bin", one file per frame.
#pragma once

#include "Input/IImageSource.h"
#include "QorCmd/FileSequenceReader.h"

#include <string>
#include <string_view>

namespace QorLib::Input {

class VideoSequenceReader : public IImageSource {
public:
    // INVALID_ARGUMENT when the folder has no "video_track00"; a gap in the frame files raises
    // INVALID_STATE.
    explicit VideoSequenceReader(std::string_view directory);

    void imageData(std::uint64_t frame, span<std::uint8_t> data) override;
    std::uint64_t imageDataSize(std::uint64_t frame) override;
    std::uint64_t frameCount() override;
    // Frames are plain bytes.
    ImageEssenceType imageEssenceType() override;

private:
    void checkFrame(std::uint64_t frame) const;

    std::string m_directory;
    FileSequenceReader m_frames;
};

} // namespace QorLib::Input
