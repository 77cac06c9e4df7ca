// Dump directories and the metadata and audio exports, written frame by frame.
#include "QorCmd/DumpWriter.h"

#include "Logger.h"
#include "Look/LookFile.h"
#include "Output/CsvMetadataWriter.h"
#include "Output/JsonMetadataWriter.h"
#include "Output/WavWriter.h"
#include "QorCmd/DumpLayout.h"
#include "QorCmd/FileSequenceWriter.h"
#include "Result.h"
#include "Transform/ImageSdkRenderer.h"
#include "Utils/IoUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace QorLib::Output {

namespace fs = std::filesystem;

namespace {

using DumpLayout::audioTrackName;
using DumpLayout::kFramePattern;

// Takes a clip apart into frame or WAV files, a metadata document and look files under one output
// path. configureOutput stores the flags, open turns them and the kind of path into a set of child
// writers, push feeds those writers frame by frame, and close writes the metadata collected in
// memory and finishes the WAV files. An unset child writer or an empty metadata path means that
// the part is not produced. The state sits in Impl behind one mutex, which open holds while it
// runs the Impl helpers.
bool isDirectory(const fs::path& path) {
    // With the error_code overload a missing or unreadable path gives false instead of an
    // exception.
    std::error_code error;
    return fs::is_directory(path, error);
}

// Creating an existing directory is no error; any other failure raises the filesystem error.
void createDirectory(const fs::path& path) {
    // Makes one level only: a missing parent folder is a failure.
    fs::create_directory(path);
}

} // namespace

// The helpers take no lock themselves: the mutex is not recursive, so locking it again under open
// would deadlock.
struct DumpWriter::Impl {
    explicit Impl(std::string_view path) : path(path) {
        const fs::path asPath{this->path};
        // The parent as written: "meta.json" has none and is refused, "./meta.json" is accepted.
        if (!isDirectory(asPath) && !isDirectory(asPath.parent_path()))
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Output directory not present for: " << asPath);
    }

    const std::string path;
    bool fileOutputAllowed = false;
    bool skipAudio = false;
    bool skipLook = false;
    bool skipMetadata = false;
    bool skipVideo = false;
    bool squashJson = false;
    bool open = false;
    // The largest value stands for "no frame yet": adding 1 wraps to 0, which makes 0 the first
    // number push accepts.
    std::uint64_t lastFrame = std::numeric_limits<std::uint64_t>::max();
    StaticMetadata staticMetadata;
    // Stays empty unless openMetadata has chosen a target; push and close test it before they
    // collect or write metadata.
    std::string metadataPath;
    std::unique_ptr<IMetadataWriter> metadataWriter;
    std::unique_ptr<FileSequenceWriter> videoWriter;
    std::vector<FileSequenceWriter> audioWriters;
    std::unique_ptr<WavWriter> wavWriter;
    // One entry per pushed frame, held in memory until close because the document is written in
    // one go.
    std::vector<DynamicMetadata> dynamicMetadata;
    mutable std::mutex mutex;

    void chooseFileOutput();
    void openAudio();
    void openMetadata();
    void openVideo();
    void exportLook();
};

// Derives the skip flags from the extension when the target is a single file. With "out.wav" audio
// is forced on and metadata off; with "out.json" it is the reverse. The configured flags are
// overwritten and stay so for a later open, until configureOutput sets them again.
void DumpWriter::Impl::chooseFileOutput() {
    if (!fileOutputAllowed || isDirectory(path))
        return;
    const std::string extension = getExtension(path);
    if (isWavExt(extension)) {
        skipAudio = false;
        skipMetadata = true;
    } else if (extension == ".json" || extension == ".csv") {
        skipAudio = true;
        skipMetadata = false;
    }
    // Frame folders and look files need a directory to go into, which a single-file target is not.
    skipVideo = true;
    skipLook = true;
}

void DumpWriter::Impl::openAudio() {
    // A clip without audio gets no writers, and push then expects zero channels.
    if (skipAudio || !staticMetadata.audio)
        return;
    if (fileOutputAllowed) {
        const std::string extension = getExtension(path);
        if (isDirectory(path))
            wavWriter = std::make_unique<WavWriter>((fs::path(path) / "audio_track.wav").string(),
                                                    WavWriter::kFilePerChannel);
        else if (isWavExt(extension))
            wavWriter = std::make_unique<WavWriter>(path, WavWriter::kFilePerChannel);
        // Still unset when the path is a file without a WAV extension; push and close test for
        // that.
        if (wavWriter)
            wavWriter->open(staticMetadata);
        return;
    }
    // One folder and one sequence writer per channel, in channel order, since push pairs them by
    // index.
    for (std::int64_t channel = 0; channel < staticMetadata.audio->audioChannels; ++channel) {
        const fs::path directory = fs::path(path) / audioTrackName(static_cast<std::size_t>(channel));
        createDirectory(directory);
        audioWriters.emplace_back((directory / kFramePattern).string());
    }
}

// Picks the target and the format but writes nothing yet; the document is written by close.
void DumpWriter::Impl::openMetadata() {
    if (skipMetadata)
        return;
    const std::string extension = getExtension(path);
    if (isDirectory(path)) {
        metadataPath = (fs::path(path) / DumpLayout::kMetadataFile).string();
    } else {
        // Raised before metadataPath is set, so an unknown format fails at open and leaves close
        // nothing to write.
        if (extension != ".json" && extension != ".csv")
            QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED,
                         "Unknown metadata output format: '*" << extension << "'");
        metadataPath = path;
    }
    // Chosen by the output's own extension, also for a directory whose name ends ".csv".
    if (extension == ".csv") {
        metadataWriter = std::make_unique<CsvMetadataWriter>();
    } else {
        auto json = std::make_unique<JsonMetadataWriter>();
        // The limit of 256 applies to JSON only; the CSV writer is used as constructed.
        if (squashJson)
            json->configureMaxStringValueSize(256);
        metadataWriter = std::move(json);
    }
}

// push uses videoWriter without a null test under the same skipVideo flag, so that flag must not
// change while the writer is open.
void DumpWriter::Impl::openVideo() {
    if (skipVideo)
        return;
    const fs::path directory = fs::path(path) / DumpLayout::kVideoTrack;
    createDirectory(directory);
    videoWriter = std::make_unique<FileSequenceWriter>((directory / kFramePattern).string());
}

namespace {

// A name from the clip's metadata may only name a file inside the output folder: its last path
// component, and nothing that is empty, "." or "..", or holds control characters.
std::string safeFileName(const std::optional<std::string>& name, const std::string& fallback) {
    if (!name)
        return fallback;
    std::string last = *name;
    // Both separators count on each platform: "looks\day/a.xlk" becomes "a.xlk". A name ending in
    // a separator becomes empty and takes the fallback below.
    if (const auto slash = last.find_last_of("/\\"); slash != std::string::npos)
        last.erase(0, slash + 1);
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there and pass
    // for a control character.
    const bool control = std::any_of(
        last.begin(), last.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (last.empty() || last == "." || last == ".." || control)
        return fallback;
    return last;
}

// Replaces an existing file; empty input leaves a file of zero length.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // One test after close covers each step, because a stream keeps its failure state: a failed
    // open, a short write and a failed final flush all end here.
    if (!file)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not write " << path.string());
}

} // namespace

void DumpWriter::Impl::exportLook() {
    if (skipLook)
        return;
    Sdk::LookDescriptor look;
    std::vector<std::uint8_t> bytes;
    if (Sdk::ImageSdkRenderer::tryGetEmbeddedLook(staticMetadata, look))
        bytes = Look::LookFile::createZorvLookFile(look);
    // Either no embedded look was found or no file could be built from it; the rest of the dump
    // goes on without one.
    if (bytes.empty()) {
        QORLIB_LOG(LogLevel::Info, "Clip doesn't contain viable look for export.");
        return;
    }
    // The extension follows the format found in the bytes, not the name in the clip: "day.xlk"
    // holding Klk4 data is written as "day.xlk.klk4".
    const std::string extension = lookFormatExtension(Look::LookFile::lookFileFormat(bytes));
    std::string name = safeFileName(look.lookFilename, "");
    if (name.empty())
        name = "Look" + extension;
    else if (getExtension(name) != extension)
        name += extension;
    writeBytes(fs::path(path) / name, bytes);
    for (const Look::CubeFile& cube : Look::LookFile::extractCubeLuts(look, true)) {
        const std::string cubeName = safeFileName(cube.name, "lut3d");
        writeBytes(fs::path(path) / (cubeName + ".cube"), cube.data);
        // Design data is optional and goes next to its LUT under the same base name.
        if (!cube.designData.empty())
            writeBytes(fs::path(path) / (cubeName + ".zip"), cube.designData);
    }
}

// Without a default label compilers can warn when a new format lacks a case; a value outside the
// enumeration reaches the throw.
std::string lookFormatExtension(Look::Format format) {
    switch (format) {
    case Look::Format::Klk4:
        return ".klk4";
    case Look::Format::Klk4c:
        return ".klk4c";
    case Look::Format::Xlk:
        return ".xlk";
    case Look::Format::Cube:
        return ".cube";
    }
    QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED, "Unknown look file format");
}

DumpWriter::DumpWriter(std::string_view path) : m_impl(std::make_unique<Impl>(path)) {}

// Defined here because Impl is incomplete in the header. It does not call close, so metadata still
// held in memory is dropped.
DumpWriter::~DumpWriter() = default;

void DumpWriter::configureOutput(bool fileOutputAllowed, bool skipAudio, bool skipLook, bool skipMetadata,
                                 bool skipVideo, bool squashJson) {
    std::lock_guard lock(m_impl->mutex);
    // The constructor also accepts a file path inside an existing folder, which is of use only
    // with file output.
    if (!fileOutputAllowed && !isDirectory(m_impl->path))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Output path must be a directory.");
    m_impl->fileOutputAllowed = fileOutputAllowed;
    m_impl->skipAudio = skipAudio;
    m_impl->skipLook = skipLook;
    m_impl->skipMetadata = skipMetadata;
    m_impl->skipVideo = skipVideo;
    m_impl->squashJson = squashJson;
}

// Starts with fresh child writers but keeps lastFrame, so a writer that ended at frame 9 and is
// opened again expects frame 10.
void DumpWriter::open(const StaticMetadata& metadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "DumpWriter: already open");
    d.staticMetadata = metadata;
    // Clears what an earlier run, or an open that threw halfway, has left behind.
    d.wavWriter.reset();
    d.metadataPath.clear();
    d.videoWriter.reset();
    d.audioWriters.clear();
    d.metadataWriter.reset();
    d.dynamicMetadata.clear();

    // Must come first, as the steps after it read the skip flags it settles.
    d.chooseFileOutput();
    d.openAudio();
    d.openMetadata();
    d.openVideo();
    d.exportLook();
    // Set last, so an open that throws leaves the writer closed and may be tried again.
    d.open = true;
}

bool DumpWriter::isOpen() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

void DumpWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                      span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
                      const StaticMetadata& staticMetadata) {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (!d.open)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "DumpWriter push: file is closed");
    // On a new writer the sum wraps to 0; after frame 7 only 8 passes, so gaps and repeats are
    // refused.
    if (frame != d.lastFrame + 1)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "DumpWriter::push: frameNr must be consecutive, given "
                                                      << frame << " after " << d.lastFrame);
    if (!d.skipAudio) {
        if (d.fileOutputAllowed) {
            if (d.wavWriter)
                d.wavWriter->push(frame, nullptr, audio, dynamicMetadata, staticMetadata);
        } else {
            // Checked before the first write, so a wrong channel count leaves no partial set of
            // channel files.
            if (audio.size() != d.audioWriters.size())
                QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error dumping audio - audio channel count "
                                                           << d.audioWriters.size()
                                                           << " does not match audio data " << audio.size());
            for (std::size_t channel = 0; channel < audio.size(); ++channel)
                d.audioWriters[channel].write(audio[channel], frame);
        }
    }
    if (!d.skipVideo) {
        if (!image)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "DumpWriter::push: image block missing");
        d.videoWriter->write(image->span(), frame);
    }
    if (!d.skipMetadata && !d.metadataPath.empty())
        d.dynamicMetadata.push_back(dynamicMetadata);
    // Counted only once everything has succeeded: if frame 5 throws, 5 is still the next number
    // accepted.
    d.lastFrame = frame;
}

std::vector<PixelFormat> DumpWriter::supportedPixelFormats() const {
    return {PixelFormat::RgbUShortInterleaved,   PixelFormat::RgbaUShortInterleaved,
            PixelFormat::RgbFloatInterleaved,    PixelFormat::RgbaFloatInterleaved,
            PixelFormat::MonochromeFloat,        PixelFormat::BayerRggbUShort,
            PixelFormat::BayerBggrUShort,        PixelFormat::BayerGbrgUShort,
            PixelFormat::BayerGrbgUShort,        PixelFormat::MonochromeUShort,
            PixelFormat::AycbcrUShortInterleaved};
}

// push reads the image bytes through span() and writes them directly, which needs memory the CPU
// can reach.
Platform DumpWriter::platform() const {
    return Platform::Cpu;
}

bool DumpWriter::supportsSoftLetterbox() const {
    return false;
}

// The document combines the static metadata given to open with the entries gathered by push. The
// open flag is cleared last, so a close that throws leaves the writer open.
void DumpWriter::close() {
    std::lock_guard lock(m_impl->mutex);
    Impl& d = *m_impl;
    if (!d.metadataPath.empty())
        d.metadataWriter->write(d.metadataPath, d.staticMetadata, d.dynamicMetadata);
    // The WAV headers are finished here rather than when the writer is dropped, where a failure
    // could only be logged and a cut WAV file would pass as complete.
    if (d.wavWriter)
        d.wavWriter->close();
    d.open = false;
}

void DumpWriter::setPath(std::string_view /*path*/) {}

// The view points into the Impl's own string, which is const, so it holds for as long as the
// writer lives.
std::string_view DumpWriter::path() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->path;
}

} // namespace QorLib::Output
