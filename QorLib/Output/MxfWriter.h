// Writes a clip as one MXF file: the encoded picture of each frame, its sound channels and its metadata.
#pragma once

#include "Output/IClipFileWriter.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace QorLib::Output {

// The picture bytes are written as they come (no encoder); the essence kind follows the clip's video codec.
// Frames are numbered consecutively from 0, and the numbering continues over a reopen. Every call is
// serialised on one lock; one writer is not meant to be shared between threads all the same.
class MxfWriter : public IClipFileWriter {
public:
    // Touches no file; the MXF library is initialised for as long as the writer lives.
    explicit MxfWriter(std::string_view path);
    // A writer that writes nothing: open, push, pushFromFile and close take every step they take when
    // writing a clip and refuse what they refuse then, with the same errors, but no file is made and nothing
    // of the clip is written. A picture pushed from a file counts by its length alone: nothing of it is
    // read. It tells whether a clip can be written without writing it.
    static std::unique_ptr<MxfWriter> checkingOnly();
    // Closes an open writer; a failure then can only be logged as a warning.
    ~MxfWriter() override;

    // Creates (or truncates) the file and writes its header from the static metadata. The metadata object
    // must outlive the clip: every push must hand over this same object. A failed open leaves the file on
    // disk, closed. What a file written here cannot hold, though the clip is sound (more than eight sound
    // channels), is refused with OPERATION_NOT_SUPPORTED; a value of the clip no file can be written with
    // (a rate that is no rate, samples wider than their blocks) with INVALID_VALUE or the failing step's
    // code.
    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    // Writes one content package. Sound comes as one span per channel of equal length, samples packed at
    // the clip's sample width.
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    // The same package as push with the picture's bytes, the picture copied file to file.
    bool pushFromFile(std::uint64_t frame, const FileRange& image, span<const span<const std::uint8_t>> audio,
                      const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata) override;
    // Empty: the writer takes encoded bytes, not pixels.
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    bool supportsSoftLetterbox() const override;
    // Finalises the file (footer, index, header update). Closing a closed writer finalises nothing.
    void close() override;
    void setPath(std::string_view path) override;
    std::string_view path() const override;

    // Puts each frame's PTP time into its package; read while the file is created, so call it before open.
    void enablePtpTimestamp(bool enable);

private:
    struct CheckingOnly {};
    explicit MxfWriter(CheckingOnly);

    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
