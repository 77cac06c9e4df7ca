// Writes rendered frames as uncompressed baseline TIFF files, one file per frame.
#pragma once

#include "Output/IClipFileWriter.h"

#include <memory>
#include <string>
#include <string_view>

namespace QorLib::Output {

// The desktop application's stills rely on the file naming (the path is a pattern with one
// "%0Nd" frame-number conversion) and on the tag set; keep both stable.
class TifWriter : public IClipFileWriter {
public:
    explicit TifWriter(std::string_view path);
    ~TifWriter() override;

    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    bool supportsSoftLetterbox() const override;
    void close() override;
    void setPath(std::string_view path) override;
    std::string_view path() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The TIFF library's version number ("4.5.0").
std::string tiffVersion();

} // namespace QorLib::Output

namespace QorLib {
using Output::tiffVersion;
}
