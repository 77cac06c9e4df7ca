// OpenEXR frame files: half conversion on the process-wide pool, encoding on OpenEXR's threads,
// one disk write per frame.
#include "Output/ExrWriter.h"

#include "Metadata/Converter/ExrMetadataConverter.h"
#include "Metadata/EnumText.h"
#include "Output/ExrFileWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/ThreadPool.h"

#include <cpuid.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfThreading.h>
#include <immintrin.h>
#include <tbb/parallel_for.h>

namespace QorLib::Output {

// The data type's number is OpenEXR's pixel type.
static_assert(static_cast<int>(DataType::F16) == Imf::HALF && static_cast<int>(DataType::F32) == Imf::FLOAT);

namespace {

// Imath as Debian builds it converts one value at a time in portable code. The processor's F16C
// instruction rounds the same way (to nearest, ties to even, overflow to infinity) eight values at
// once, which takes the conversion off the frame's write time. It quiets signalling NaNs where Imath
// keeps them, so a group of eight holding any NaN takes Imath's path.
__attribute__((target("avx,f16c"))) void halvesWithF16c(const float* in, half* out, std::size_t count) {
    std::size_t i = 0;
    // Whole groups of eight only: 21 values make two groups, and the last five go through the
    // scalar loop below.
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(in + i);
        // A value compares unordered with itself only when it is NaN, so a nonzero mask means at
        // least one of the eight is NaN.
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0) {
            for (std::size_t k = i; k < i + 8; ++k)
                out[k] = half(in[k]);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    for (; i < count; ++i)
        out[i] = half(in[i]);
}

void halvesPortable(const float* in, half* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = half(in[i]);
}

// F16C from the processor's feature bits: clang 14's __builtin_cpu_supports does not know the name.
bool processorHasF16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}

void toHalves(const float* in, half* out, std::size_t count) {
    // Chosen once, on the first call; initialisation of a function-local static is thread-safe,
    // which matters because the pool's threads call this concurrently. AVX is tested as well
    // because the conversion loads 256-bit registers.
    static const auto convert =
        __builtin_cpu_supports("avx") && processorHasF16c() ? halvesWithF16c : halvesPortable;
    convert(in, out, count);
}

// Interleaved 32-bit floats per pixel. Zero marks a format this writer cannot store, and both
// open() and push() turn it into an error.
int channelsOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::MonochromeFloat:
        return 1;
    case PixelFormat::RgbFloatInterleaved:
        return 3;
    case PixelFormat::RgbaFloatInterleaved:
        return 4;
    default:
        return 0;
    }
}

const char* const kMonoChannels[] = {"Y"};
// Listed in interleave order, so the index is also the sample's place within a pixel;
// three-channel pictures use just the first three.
const char* const kColorChannels[] = {"R", "G", "B", "A"};

// Used while building error messages: a format without a text falls back to its number, so that
// toString's own exception does not replace the error being reported.
std::string formatText(PixelFormat format) {
    try {
        return toString(format);
    } catch (const ErrorValue&) {
        return std::to_string(static_cast<unsigned>(format));
    }
}

} // namespace

Imf::Compression getImfCompression(ExrCompression compression) {
    const auto value = static_cast<unsigned>(compression);
    // Converting to unsigned first makes a negative value large, so this single test covers both
    // ends of the range.
    if (value > 9)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unknown compression type." << value);
    static_assert(Imf::NO_COMPRESSION == 0 && Imf::DWAB_COMPRESSION == 9);
    return static_cast<Imf::Compression>(value);
}

// The writer's whole state. The public methods that touch it take the mutex, const ones included,
// which is why it is mutable. The stream and the staging buffer are reused from frame to frame, so
// only one push may work on them at a time.
struct ExrWriter::Impl {
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t inputSampleSize = 0;
    std::int32_t inputChannels = 0;
    std::int32_t storedSampleSize = 2;
    std::int32_t storedChannels = 0;
    PixelFormat pixelFormat = PixelFormat::None;
    DataType dataType = DataType::F16;
    ExrCompression compression = ExrCompression::Uncompressed;
    bool open = false;
    mutable std::mutex mutex;
    std::unique_ptr<StaticMetadata> metadata;
    ExrFileWriter stream;
    // Half samples of the frame being written; kept and grown like the stream's buffer, so frames
    // after the first neither allocate nor fault in fresh pages.
    std::unique_ptr<half[]> staging;
    std::size_t stagingSize = 0;
};

ExrWriter::ExrWriter(std::string_view path) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = std::string(path);
}

ExrWriter::~ExrWriter() = default;

// Creates no file; it records what push() needs. The open flag is set last, so a call that throws
// leaves the writer closed and open() can be tried again.
void ExrWriter::open(const StaticMetadata& metadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "ExrWriter: already open");
    if (!metadata.application.pixelFormat)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ExrWriter: missing pixel format");
    d.pixelFormat = *metadata.application.pixelFormat;
    d.width = static_cast<std::int32_t>(metadata.imageSize.storedSize.width);
    d.height = static_cast<std::int32_t>(metadata.imageSize.storedSize.height);
    // A copy, since every later push() fills its header from it and the caller's object may be
    // gone by then.
    d.metadata = std::make_unique<StaticMetadata>(metadata);
    const int channels = channelsOf(d.pixelFormat);
    if (channels == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "ExrWriter: Unsupported pixel format: " << formatText(d.pixelFormat));
    d.inputSampleSize = 4;
    d.inputChannels = channels;
    d.storedChannels = channels;
    d.open = true;
}

bool ExrWriter::isOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

// Writes one frame from start to finish under the lock: checks the input, builds the header,
// points OpenEXR at the samples, encodes into memory and saves the result. Concurrent calls
// therefore run one after another. The audio argument is ignored.
void ExrWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                     span<const span<const std::uint8_t>>, const DynamicMetadata& dynamicMetadata,
                     const StaticMetadata& staticMetadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (!d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "ExrWriter push: file is closed");
    if (d.path.empty())
        QORLIB_THROW(ErrorCode::INVALID_STATE, "ExrWriter push: no file path defined");
    // The header and all the size calculations below use the dimensions taken in open(), so a
    // frame of another size cannot be accepted.
    if (staticMetadata.imageSize.storedSize.width != d.width ||
        staticMetadata.imageSize.storedSize.height != d.height)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Metadata (image dimensions) changed during clip!");

    Imf::Header header(d.width, d.height, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y);
    ExrMetadataConverter::fillExrHeader(header, *d.metadata, dynamicMetadata, frame);
    // Set after the metadata has been filled in, so that the writer's own setting is the one that
    // holds.
    header.compression() = getImfCompression(d.compression);

    const int channels = d.inputChannels;
    // Bytes in a row without padding: 1920 RGB pixels take 3 * 1920 * 4 = 23,040.
    const std::uint64_t packedRow = std::uint64_t(channels) * std::uint64_t(d.width) * 4;
    // A pitch of zero means that the rows follow each other without padding.
    const std::uint64_t pitch =
        dynamicMetadata.pitch != 0 ? static_cast<std::uint64_t>(dynamicMetadata.pitch) : packedRow;
    // A missing image becomes an empty span, which the size check below rejects for any picture
    // that needs bytes.
    const span<const std::uint8_t> picture = image ? image->span() : span<const std::uint8_t>{};
    // Every row counts with its full pitch, the last included: 1080 rows at a pitch of 23,040 need
    // 24,883,200 bytes.
    const std::uint64_t needed = std::uint64_t(d.height) * pitch;
    if (picture.size() < needed)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ExrWriter push: imageData size too small: "
                                                   << picture.size() << ", expected " << needed);
    // Rows overlapping each other would be read past the end of the last one.
    if (pitch < packedRow)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "ExrWriter push: row pitch "
                                                   << pitch << " is shorter than a row of " << packedRow
                                                   << " bytes");

    const std::string fileName = getFullSequencePath(d.path, frame);
    const char* const* names = channels == 1 ? kMonoChannels : kColorChannels;
    if (channelsOf(d.pixelFormat) == 0)
        QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED,
                     "ExrWriter doesn't support writing pixel format " << formatText(d.pixelFormat));
    // A plain cast suffices because the assertion at the top ties the two enumerations together.
    const auto pixelType = static_cast<Imf::PixelType>(d.dataType);
    for (int k = 0; k < channels; ++k)
        header.channels().insert(names[k], Imf::Channel(pixelType, 1, 1, false));

    Imf::FrameBuffer frameBuffer;
    // OpenEXR finds a sample at base + y * row stride + x * pixel stride. For RGB floats the pixel
    // stride is 12, and G starts 4 bytes after R.
    if (d.dataType == DataType::F32) {
        // Encoded straight from the caller's memory.
        auto* base = const_cast<char*>(reinterpret_cast<const char*>(picture.data()));
        for (int k = 0; k < channels; ++k)
            frameBuffer.insert(names[k],
                               Imf::Slice(Imf::FLOAT, base + k * 4, std::size_t(channels) * 4, pitch));
    } else {
        const std::size_t rowValues = std::size_t(channels) * std::size_t(d.width);
        const std::size_t values = rowValues * std::size_t(d.height);
        // Grows but never shrinks, so after a larger frame the buffer may hold more than this one
        // needs; the strides below come from the current dimensions, not from stagingSize.
        if (d.stagingSize < values) {
            d.staging.reset(new half[values]); // every value is converted below
            d.stagingSize = values;
        }
        const std::uint8_t* source = picture.data();
        half* target = d.staging.get();
        processThreadPool().execute([&] {
            // Rows can be converted in any order because each writes its own range of the target.
            // The source advances by pitch, the target by rowValues, so any row padding is dropped
            // here.
            tbb::parallel_for(tbb::blocked_range<std::int32_t>(0, d.height), [&](const auto& rows) {
                for (std::int32_t r = rows.begin(); r != rows.end(); ++r)
                    toHalves(reinterpret_cast<const float*>(source + std::uint64_t(r) * pitch),
                             target + std::size_t(r) * rowValues, rowValues);
            });
        });
        auto* base = reinterpret_cast<char*>(d.staging.get());
        // Staging is tightly packed, so the caller's pitch no longer applies: 1920 RGB pixels give
        // a pixel stride of 6 and a row stride of 11,520 bytes.
        for (int k = 0; k < channels; ++k)
            frameBuffer.insert(names[k], Imf::Slice(Imf::HALF, base + k * 2, std::size_t(channels) * 2,
                                                    std::size_t(channels) * 2 * std::size_t(d.width)));
    }

    d.stream.open(fileName);
    {
        // Declared before the output file so that it is destroyed after it: the file's destructor
        // still writes through this stream.
        ExrFileOstream stream(fileName.c_str(), d.stream);
        // hardware_concurrency() may return 0 when the count is unknown, hence the minimum of one
        // thread.
        Imf::OutputFile file(stream, header,
                             static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        file.setFrameBuffer(frameBuffer);
        // Reads the samples through the frame buffer, so the caller's picture or the staging
        // buffer must stay unchanged until this returns.
        file.writePixels(d.height);
    } // the offset table is written back into the stream here
    // Must follow the block above, since only then does the memory stream hold the finished file.
    // A disk error leaves push() as an exception, and the writer stays open.
    d.stream.writeFile();
}

// Keep in step with channelsOf(): a format listed here without a channel count there would be
// refused by open().
std::vector<PixelFormat> ExrWriter::supportedPixelFormats() const {
    return {PixelFormat::RgbFloatInterleaved, PixelFormat::MonochromeFloat,
            PixelFormat::RgbaFloatInterleaved};
}

Platform ExrWriter::platform() const {
    return Platform::Cpu;
}

bool ExrWriter::supportsSoftLetterbox() const {
    return true;
}

// There is nothing to flush, because each push() has already completed its own file. Path,
// compression and buffers are kept, so the writer can be opened again.
void ExrWriter::close() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->open = false;
}

// Allowed while open: it waits for a running push(), and the next frame uses the new path.
void ExrWriter::setPath(std::string_view path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->path = std::string(path);
}

std::string_view ExrWriter::path() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->path;
}

// Takes effect with the next push(), which reads both values; files already written are not
// touched.
void ExrWriter::setCompression(ExrCompression compression, DataType dataType) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->compression = compression;
    if (dataType == DataType::F32)
        m_impl->storedSampleSize = 4;
    else if (dataType == DataType::F16)
        m_impl->storedSampleSize = 2;
    else
        QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                     "Unsupported data type " << toString(dataType) << " for writing exr.");
    // Assigned only once the type was accepted, so push() sees nothing but F16 or F32, the two
    // cases its branches handle.
    m_impl->dataType = dataType;
}

ExrCompression ExrWriter::compression() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->compression;
}

} // namespace QorLib::Output
