// Writes rendered float frames as OpenEXR scan-line files, one file per frame, with the camera
// metadata in each header.
#pragma once

#include "Output/IClipFileWriter.h"
#include "Utils/DataType.h"
#include "Utils/ExrCompression.h"

#include <memory>
#include <string_view>

#include <OpenEXR/ImfCompression.h>

namespace QorLib::Output {

class ExrWriter : public IClipFileWriter {
public:
    // A writer made without a codec writes uncompressed half-float files.
    explicit ExrWriter(std::string_view path);
    ~ExrWriter() override;

    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    // One complete frame file per call: the path is a pattern with one frame-number conversion.
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    // The display window carries a letterbox, so pictures come without painted bars.
    bool supportsSoftLetterbox() const override;
    void close() override;
    void setPath(std::string_view path) override;
    std::string_view path() const override;

    // Only "f16" and "f32" are written (INVALID_FORMAT otherwise, after the compression was stored).
    void setCompression(ExrCompression compression, DataType dataType);
    ExrCompression compression() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// OpenEXR's compression of the same number; INVALID_VALUE above 9.
Imf::Compression getImfCompression(ExrCompression compression);

} // namespace QorLib::Output
