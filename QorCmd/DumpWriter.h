// A clip writer that takes a clip apart into plain files: a dump directory, or the metadata,
// audio and look exports of the export mode.
#pragma once

#include "Look/LookFile.h"
#include "Output/IClipFileWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace QorLib::Output {

// A dump directory holds "metadata.json" (written at close), "video_track00/frame%07d.bin" with the
// image bytes of each pushed frame and "audio_trackNN/frame%07d.bin" with the bytes of channel NN.
// Frames are numbered from 0 without gaps; existing files are overwritten and nothing is deleted.
//
// With file output allowed, a path ending ".json" or ".csv" gets only the metadata document, a path
// ending ".wav" or ".wave" only mono WAV files (one per channel), and a directory gets WAV files
// named from "audio_track.wav" and the metadata instead of frame files.
//
// Unless skipped, a directory also gets the clip's embedded look as a look file (named after the
// look's file name, or "Look" + extension) with its cube LUTs and design data; names taken from the
// clip are reduced to one file name inside the directory.
class DumpWriter : public IClipFileWriter {
public:
    // The path, or its parent as written, must be an existing directory (INVALID_STATE otherwise).
    // Nothing is created on disk.
    explicit DumpWriter(std::string_view path);
    ~DumpWriter() override;

    // Call before open. Without file output the path must be an existing directory
    // (INVALID_ARGUMENT otherwise, and the flags stay as they were).
    void configureOutput(bool fileOutputAllowed, bool skipAudio, bool skipLook, bool skipMetadata,
                         bool skipVideo, bool squashJson);

    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    // Frames must follow the last frame this writer accepted, the first being 0; the image block
    // is required and may be empty when video is skipped.
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    bool supportsSoftLetterbox() const override;
    // Writes the metadata document and finishes the WAV files.
    void close() override;
    // The path is fixed at construction; this has no effect.
    void setPath(std::string_view path) override;
    std::string_view path() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// ".klk4", ".klk4c", ".xlk" or ".cube"; another value raises NOT_IMPLEMENTED.
std::string lookFormatExtension(Look::Format format);

} // namespace QorLib::Output
