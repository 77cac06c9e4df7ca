// Mono WAV files per audio channel, headers written when the clip is closed.
#include "Output/WavWriter.h"

#include "Logger.h"
#include "Output/FileWriter.h"
#include "Output/WriteCheck.h"
#include "Utils/IoUtils.h"

#include <array>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace QorLib::Output {

namespace {

constexpr std::int64_t kHeaderSize = 44;

void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::array<std::uint8_t, kHeaderSize> wavHeader(std::uint32_t fileLength, std::uint32_t bitsPerSample,
                                                std::uint32_t sampleRate) {
    std::array<std::uint8_t, kHeaderSize> h{};
    auto text = [&](std::size_t at, const char* s) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<std::uint8_t>(s[i]);
    };
    text(0, "RIFF");
    putU32(&h[4], fileLength - 8);
    text(8, "WAVE");
    text(12, "fmt ");
    putU32(&h[16], 16);
    putU16(&h[20], 1); // integer PCM
    putU16(&h[22], 1); // every file is mono
    putU32(&h[24], sampleRate);
    putU32(&h[28], bitsPerSample * sampleRate / 8);
    putU16(&h[32], static_cast<std::uint16_t>(bitsPerSample / 8));
    putU16(&h[34], static_cast<std::uint16_t>(bitsPerSample));
    text(36, "data");
    putU32(&h[40], fileLength - kHeaderSize);
    return h;
}

} // namespace

struct WavWriter::Impl {
    std::string path;
    std::uint8_t mode = kFilePerChannel;
    std::uint8_t fileCount = 0;
    std::int64_t lastFrame = -1;
    std::int64_t bitsPerSample = -1;
    std::int64_t sampleRate = -1;
    bool open = false;
    std::vector<std::unique_ptr<FileWriter>> files;
    // Bytes written to each file so far, header included; the header's length fields are 32-bit.
    std::uint64_t fileLength = 0;
    mutable std::mutex mutex;

    void close();
};

WavWriter::WavWriter(std::string_view path, std::uint8_t mode) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = std::string(path);
    m_impl->mode = mode;
}

WavWriter::~WavWriter() {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open)
        return;
    try {
        m_impl->close();
    } catch (const std::exception& e) {
        QORLIB_LOG(LogLevel::Error, "WavWriter: closing failed: " << e.what());
    }
}

void WavWriter::open(const StaticMetadata& metadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "WavWriter: already open");
    if (!metadata.audio)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "WavWriter: missing audio metadata");
    const Recording::Audio& audio = *metadata.audio;
    if (audio.audioChannels < 1)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "WavWriter: zero audio channels in clip metadata");
    // The file count is one byte.
    if (d.mode == kFilePerChannel && audio.audioChannels > 255)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "WavWriter: more than 255 audio channels in clip metadata");
    const std::filesystem::path path(d.path);
    const std::string extension = path.extension().string();
    if (!isWavExt(extension))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "WavWriter: expecting path or pattern to .wav/.wave file(s).");

    const auto fileCount = static_cast<std::uint8_t>(d.mode == kFilePerChannel ? audio.audioChannels : 1);
    std::string pattern = d.path;
    if (fileCount > 1 && pattern.find('%') == std::string::npos)
        pattern = (path.parent_path() / (path.stem().string() + "%02d" + extension)).string();

    // A writer opened again starts from fresh files.
    std::vector<std::unique_ptr<FileWriter>> files;
    for (std::uint8_t i = 0; i < fileCount; ++i) {
        auto file = std::make_unique<FileWriter>(getFullSequencePath(pattern, i));
        file->seekp(kHeaderSize);
        throwIfFailed(*file);
        files.push_back(std::move(file));
    }
    d.path = pattern;
    d.fileCount = fileCount;
    d.bitsPerSample = audio.audioBitDepth;
    d.sampleRate = audio.audioSampleRate;
    d.files = std::move(files);
    d.lastFrame = -1;
    d.fileLength = kHeaderSize;
    d.open = true;
}

bool WavWriter::isOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

void WavWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock>,
                     span<const span<const std::uint8_t>> audio, const DynamicMetadata&,
                     const StaticMetadata&) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (!d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "WavWriter push: file is closed");
    if (d.lastFrame >= 0 && frame != static_cast<std::uint64_t>(d.lastFrame) + 1)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "WavWriter: audio data to be pushed in sequence");
    const std::size_t spans = d.mode == kFilePerChannel ? d.fileCount : 1;
    if ((d.mode == kFilePerChannel && audio.size() != spans) || audio.size() < spans)
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     "WavWriter push: amount of channels of audio data doesn't match "
                     "number of channels from metadata");
    // Mono files share one length: the header written at close describes every file alike.
    const std::uint64_t length = d.fileLength + audio[0].size();
    if (length > std::numeric_limits<std::uint32_t>::max())
        QORLIB_THROW(ErrorCode::INVALID_STATE, "WavWriter push: WAV files are limited to 4 GiB");
    for (std::size_t i = 0; i < spans; ++i) {
        d.files[i]->write({reinterpret_cast<const char*>(audio[i].data()), audio[i].size()});
        throwIfFailed(*d.files[i]);
    }
    d.fileLength = length;
    d.lastFrame = static_cast<std::int64_t>(frame);
}

void WavWriter::Impl::close() {
    const std::int64_t length = files.front()->tellp();
    throwIfFailed(*files.front());
    open = false;
    const auto header =
        wavHeader(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(bitsPerSample),
                  static_cast<std::uint32_t>(sampleRate));
    for (auto& file : files) {
        file->seekp(0);
        throwIfFailed(*file);
        file->write({reinterpret_cast<const char*>(header.data()), header.size()});
        throwIfFailed(*file);
        file->close();
        throwIfFailed(*file);
    }
}

void WavWriter::close() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->open)
        m_impl->close();
}

std::vector<PixelFormat> WavWriter::supportedPixelFormats() const {
    // The picture is discarded, so whatever the render chain delivers will do.
    return {PixelFormat::RgbUShortInterleaved,    PixelFormat::RgbaUShortInterleaved,
            PixelFormat::RgbFloatInterleaved,     PixelFormat::RgbaFloatInterleaved,
            PixelFormat::MonochromeFloat,         PixelFormat::BayerRggbUShort,
            PixelFormat::BayerBggrUShort,         PixelFormat::BayerGbrgUShort,
            PixelFormat::BayerGrbgUShort,         PixelFormat::MonochromeUShort,
            PixelFormat::AycbcrUShortInterleaved, PixelFormat::None};
}

Platform WavWriter::platform() const {
    return Platform::Cpu;
}

bool WavWriter::supportsSoftLetterbox() const {
    return false;
}

void WavWriter::setPath(std::string_view path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->path = std::string(path);
}

std::string_view WavWriter::path() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->path;
}

} // namespace QorLib::Output
