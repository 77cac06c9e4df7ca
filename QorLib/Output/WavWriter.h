// Writes a clip's sound as WAV files, one mono file per audio channel; pictures are ignored.
#pragma once

#include "Output/IClipFileWriter.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace QorLib::Output {

class WavWriter : public IClipFileWriter {
public:
    // Mode 255 writes one file per channel; any other mode one file holding the first span only.
    static constexpr std::uint8_t kFilePerChannel = 255;

    WavWriter(std::string_view path, std::uint8_t mode);
    // Closes an open writer; a failure then can only be logged.
    ~WavWriter() override;

    void open(const StaticMetadata& metadata) override;
    bool isOpen() const override;
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
              const StaticMetadata& staticMetadata) override;
    std::vector<PixelFormat> supportedPixelFormats() const override;
    Platform platform() const override;
    bool supportsSoftLetterbox() const override;
    // Writes the 44-byte header into every file; a no-op on a writer that is not open.
    void close() override;
    void setPath(std::string_view path) override;
    std::string_view path() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Output
