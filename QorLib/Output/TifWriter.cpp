// Uncompressed baseline TIFF frames through libtiff.
#include "Output/TifWriter.h"

#include "Metadata/EnumText.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/SystemErrorText.h"
#include "Utils/TiffLibrary.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

namespace QorLib::Output {

namespace {

struct Layout {
    std::uint32_t bytesPerSample;
    std::uint32_t inputSamples;
    std::uint32_t storedSamples;
    std::uint16_t sampleFormat;
};

// Indexed by pixel format value 1 to 11.
constexpr Layout kLayouts[] = {
    {2, 1, 1, SAMPLEFORMAT_UINT},   // monochrome/ushort
    {4, 1, 1, SAMPLEFORMAT_IEEEFP}, // monochrome/float
    {2, 1, 1, SAMPLEFORMAT_UINT},   // bayer/grbg/ushort: mosaics are stored as grey images
    {2, 1, 1, SAMPLEFORMAT_UINT},   // bayer/gbrg/ushort
    {2, 1, 1, SAMPLEFORMAT_UINT},   // bayer/bggr/ushort
    {2, 1, 1, SAMPLEFORMAT_UINT},   // bayer/rggb/ushort
    {2, 4, 3, SAMPLEFORMAT_UINT},   // rgba/ushort/interleaved: alpha dropped
    {4, 4, 3, SAMPLEFORMAT_IEEEFP}, // rgba/float/interleaved
    {2, 3, 3, SAMPLEFORMAT_UINT},   // rgb/ushort/interleaved
    {4, 3, 3, SAMPLEFORMAT_IEEEFP}, // rgb/float/interleaved
    {2, 4, 3, SAMPLEFORMAT_UINT},   // aycbcr/ushort/interleaved: the leading A dropped
};

// Closes the file on every way out; a file that was not finished is removed, so that no
// half-written frame is left looking like a good one.
class TiffFile {
public:
    TiffFile(const Tiff::Library& tiff, const std::string& name)
        : m_tiff(tiff), m_name(name), m_tif(tiff.TIFFOpen(name.c_str(), "w+")) {}
    ~TiffFile() {
        if (m_tif)
            m_tiff.TIFFClose(m_tif);
        if (!m_finished) {
            std::error_code ec;
            std::filesystem::remove(m_name, ec);
        }
    }
    TIFF* get() const { return m_tif; }
    // Flushes and closes; false when the data could not be written.
    bool finish() {
        const bool flushed = m_tiff.TIFFFlush(m_tif) != 0;
        m_tiff.TIFFClose(m_tif);
        m_tif = nullptr;
        m_finished = flushed;
        return flushed;
    }

private:
    const Tiff::Library& m_tiff;
    std::string m_name;
    TIFF* m_tif;
    bool m_finished = false;
};

} // namespace

struct TifWriter::Impl {
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Layout layout{};
    PixelFormat pixelFormat = PixelFormat::None;
    bool open = false;
    mutable std::mutex mutex;
};

TifWriter::TifWriter(std::string_view path) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = std::string(path);
}

TifWriter::~TifWriter() = default;

void TifWriter::open(const StaticMetadata& metadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "TifWriter: already open");
    if (!metadata.application.pixelFormat)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "TifWriter: missing pixel format");
    const PixelFormat format = *metadata.application.pixelFormat;
    d.pixelFormat = format;
    d.width = static_cast<std::uint32_t>(metadata.imageSize.storedSize.width);
    d.height = static_cast<std::uint32_t>(metadata.imageSize.storedSize.height);
    const auto value = static_cast<unsigned>(format);
    if (value == 0 || value > 11) {
        std::string text;
        try {
            text = toString(format);
        } catch (const ErrorValue&) {
            text = std::to_string(value);
        }
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "TifWriter: Invalid pixel format: " << text);
    }
    d.layout = kLayouts[value - 1];
    d.open = true;
}

bool TifWriter::isOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

void TifWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                     span<const span<const std::uint8_t>>, const DynamicMetadata& dynamicMetadata,
                     const StaticMetadata& staticMetadata) {
    std::lock_guard lock(m_impl->mutex);
    const Impl& d = *m_impl;
    if (static_cast<std::uint32_t>(staticMetadata.imageSize.storedSize.width) != d.width ||
        static_cast<std::uint32_t>(staticMetadata.imageSize.storedSize.height) != d.height)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Metadata (image dimensions) changed during clip!");
    if (!staticMetadata.application.pixelFormat || *staticMetadata.application.pixelFormat != d.pixelFormat)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Metadata (image pixel format) changed during clip!");
    if (!d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "TifWriter push: file is closed");

    const Layout& l = d.layout;
    const std::uint64_t packedRow = std::uint64_t{l.inputSamples} * d.width * l.bytesPerSample;
    const std::uint64_t pitch =
        dynamicMetadata.pitch != 0 ? static_cast<std::uint64_t>(dynamicMetadata.pitch) : packedRow;
    const span<const std::uint8_t> picture = image ? image->span() : span<const std::uint8_t>{};
    const std::uint64_t needed = std::uint64_t{d.height} * pitch;
    if (picture.size() != needed)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "TifWriter push: imageData size invalid: " << picture.size() << ", expected " << needed);
    // A pitch shorter than a row would read rows into each other.
    if (pitch < packedRow)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "TifWriter push: row pitch "
                                                   << pitch << " is shorter than a row of " << packedRow
                                                   << " bytes");

    const std::string name = getFullSequencePath(d.path, frame);
    const Tiff::Library& tiff = Tiff::library();
    TiffFile file(tiff, name);
    TIFF* tif = file.get();
    if (!tif)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Failed to open output TIFF file: " << name << ".");

    const bool ycbcr = d.pixelFormat == PixelFormat::AycbcrUShortInterleaved;
    const std::uint16_t photometric =
        ycbcr ? PHOTOMETRIC_YCBCR : (l.storedSamples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    auto setTag = [](int ok, const char* message) {
        if (!ok)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, message);
    };
    setTag(tiff.TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, d.width), "Failed to set TIFFTAG_IMAGEWIDTH.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_IMAGELENGTH, d.height), "Failed to set TIFFTAG_IMAGELENGTH.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG),
           "Failed to set TIFFTAG_PLANARCONFIG.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE),
           "Failed to set TIFFTAG_COMPRESSION.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT),
           "Failed to set TIFFTAG_ORIENTATION.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8 * l.bytesPerSample),
           "Failed to set TIFFTAG_BITSPERSAMPLE.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.sampleFormat),
           "Failed to set TIFFTAG_SAMPLEFORMAT.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.storedSamples),
           "Failed to set TIFFTAG_SAMPLESPERPIXEL.");
    setTag(tiff.TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric), "Failed to set TIFFTAG_PHOTOMETRIC.");
    if (ycbcr)
        setTag(tiff.TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1), "Failed to set TIFFTAG_PHOTOMETRIC.");
    // libtiff's own strip size (about 8 KiB). Left unset, the whole picture is one strip that libtiff
    // grows in memory row by row, which makes a 4K frame some twenty times slower to write; readers
    // of baseline TIFF handle any strip layout.
    setTag(tiff.TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tiff.TIFFDefaultStripSize(tif, 0)),
           "Failed to set TIFFTAG_ROWSPERSTRIP.");

    const std::size_t storedPixel = std::size_t{l.storedSamples} * l.bytesPerSample;
    const std::size_t inputPixel = std::size_t{l.inputSamples} * l.bytesPerSample;
    const std::size_t skip = ycbcr ? 2 : 0;
    std::vector<std::uint8_t> row(l.inputSamples == l.storedSamples ? 0 : std::size_t{d.width} * storedPixel);
    for (std::uint32_t r = 0; r < d.height; ++r) {
        // libtiff takes a writable pointer but does not change uncompressed rows.
        auto* source = const_cast<std::uint8_t*>(picture.data() + r * pitch);
        void* out = source;
        if (!row.empty()) {
            for (std::uint32_t x = 0; x < d.width; ++x)
                std::memcpy(row.data() + x * storedPixel, source + x * inputPixel + skip, storedPixel);
            out = row.data();
        }
        errno = 0;
        if (tiff.TIFFWriteScanline(tif, out, r, 0) != 1) {
            // The system's reason (a full disk) when the failure was a write.
            const int error = errno;
            QORLIB_THROW(
                ErrorCode::UNKNOWN_ERROR,
                "Failed to write scan line."
                    << (error != 0 ? " " + name + ": " + QorLib::systemErrorText(error) : std::string()));
        }
    }
    errno = 0;
    if (!file.finish()) {
        const int error = errno;
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "Failed to write output TIFF file: "
                         << name << "."
                         << (error != 0 ? " " + QorLib::systemErrorText(error) : std::string()));
    }
}

std::vector<PixelFormat> TifWriter::supportedPixelFormats() const {
    return {PixelFormat::RgbUShortInterleaved,   PixelFormat::RgbaUShortInterleaved,
            PixelFormat::RgbFloatInterleaved,    PixelFormat::RgbaFloatInterleaved,
            PixelFormat::MonochromeFloat,        PixelFormat::BayerRggbUShort,
            PixelFormat::BayerBggrUShort,        PixelFormat::BayerGbrgUShort,
            PixelFormat::BayerGrbgUShort,        PixelFormat::MonochromeUShort,
            PixelFormat::AycbcrUShortInterleaved};
}

Platform TifWriter::platform() const {
    return Platform::Cpu;
}

bool TifWriter::supportsSoftLetterbox() const {
    return false;
}

void TifWriter::close() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->open = false;
}

void TifWriter::setPath(std::string_view path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->path = std::string(path);
}

std::string_view TifWriter::path() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->path;
}

namespace {

// Digits, a dot, digits, a dot and a digit, then anything: "4.5.0", "4.5.1rc2".
bool isVersionWord(std::string_view word) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9')
            ++at;
        return at > start;
    };
    const auto dot = [&] { return at < word.size() && word[at++] == '.'; };
    return digits() && dot() && digits() && dot() && at < word.size() && word[at] >= '0' && word[at] <= '9';
}

} // namespace

std::string tiffVersion() {
    // The banner's first line is "LIBTIFF, Version 4.5.0"; further lines follow.
    std::istringstream words(Tiff::library().TIFFGetVersion());
    std::string word, last;
    while (words >> word) {
        if (isVersionWord(word))
            return word;
        last = word;
    }
    return last;
}

} // namespace QorLib::Output
