// Writes ProRes in MXF: encodes each rendered picture and hands it to a wrapped clip writer.
#pragma once

#include "Metadata/ClipSets.h"
#include "Output/IClipFileWriter.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace QorLib::Output {

// Takes pictures of 16-bit AYCbCr 4:4:4:4 ("aycbcr/ushort/interleaved"), optionally scales them to an output
// size, encodes them in one ProRes flavour and forwards the frames, with their sound and metadata, to the
// wrapped writer (the MXF writer). The wrapped writer is opened with a copy of the clip's static metadata
// adapted to ProRes essence, and receives that copy with every frame. One thread at a time.
class ProResWriter : public IClipFileWriter {
public:
    // Throws INVALID_VALUE "Unexpected video codec value" for a codec that is not a ProRes flavour.
    ProResWriter(std::unique_ptr<IClipFileWriter> writer, Clip::VideoCodec codec);
    // Does not close the wrapped writer.
    ~ProResWriter() override;

    // Throws UNKNOWN_ERROR "Invalid PixelFormat: <format>" unless the pictures are AYCbCr 16-bit.
    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    // Picture rows are the dynamic metadata's pitch apart (packed when it is 0).
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    bool supportsSoftLetterbox() const override;
    void close() override;
    void setPath(std::string_view path) override;
    std::string_view path() const override;

    // The size of the written frames; takes effect at the next open. Either dimension differing from the
    // clip's stored size makes the writer scale; 0 in either keeps the clip's size.
    void setOutputScaling(std::uint32_t width, std::uint32_t height);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
