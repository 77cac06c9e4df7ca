// Reading a dump directory back as a clip.
#include "QorCmd/DumpReader.h"

#include "Input/JsonMetadataSource.h"
#include "Metadata/MetadataUtils.h"
#include "QorCmd/AudioSequenceReader.h"
#include "QorCmd/DumpLayout.h"
#include "QorCmd/VideoSequenceReader.h"
#include "Result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace QorLib::Input {

namespace fs = std::filesystem;

namespace {

// The link itself is examined, not its target, so a dangling link counts as present and the
// trouble surfaces when the part is opened instead of the part being taken as missing. The
// error_code overload keeps the probe from throwing.
bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

// A null reader is how a missing part is remembered; the methods below test these pointers before
// using them.
struct DumpReader::Impl {
    std::string path;
    std::unique_ptr<JsonMetadataSource> metadata;
    std::unique_ptr<VideoSequenceReader> video;
    std::unique_ptr<AudioSequenceReader> audio;
    // Filled by the first successful imageEssenceType() call that finds metadata, and kept for the
    // reader's lifetime.
    std::optional<StaticMetadata> cachedStatic;
};

// Pictures and sound are recognised by their frame 0 alone: a video_track00 folder that starts at
// frame0000001.bin counts as having no video. All three probes run before any reader is built, so
// an unsuitable folder is refused without parsing anything.
DumpReader::DumpReader(std::string_view directory) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = std::string(directory);
    const fs::path root(m_impl->path);
    const fs::path metadataFile = root / DumpLayout::kMetadataFile;
    const fs::path firstVideo = root / DumpLayout::kVideoTrack / DumpLayout::kFirstFrame;
    const fs::path firstAudio = root / DumpLayout::audioTrackName(0) / DumpLayout::kFirstFrame;
    const bool hasMetadata = entryExists(metadataFile);
    const bool hasVideo = entryExists(firstVideo);
    const bool hasAudio = entryExists(firstAudio);
    if (!hasMetadata && !hasVideo && !hasAudio)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Path for dump reader must be a directory containing at least 'metadata.json' or "
                     "'video_track00/frame0000000.bin' or 'audio_track00/frame0000000.bin'.");
    if (hasMetadata)
        m_impl->metadata = std::make_unique<JsonMetadataSource>(metadataFile.string(), true, true);
    if (hasVideo)
        m_impl->video = std::make_unique<VideoSequenceReader>(m_impl->path);
    if (hasAudio)
        m_impl->audio = std::make_unique<AudioSequenceReader>(m_impl->path);
}

DumpReader::~DumpReader() = default;

void DumpReader::staticMetadata(StaticMetadata& out) {
    if (!m_impl->metadata)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No static metadata found.");
    m_impl->metadata->staticMetadata(out);
}

std::vector<DynamicMetadata> DumpReader::dynamicMetadata() {
    // Same answer as the per-frame query: a dump without metadata has no records to give.
    if (!m_impl->metadata)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No dynamic metadata found.");
    return m_impl->metadata->dynamicMetadata();
}

void DumpReader::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    if (!m_impl->metadata)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No dynamic metadata found.");
    // This asks the metadata source for its own record count. The class's dynamicMetadataCount()
    // would not do here, because it gives the number of pictures and can be above zero when there
    // are no records.
    if (m_impl->metadata->dynamicMetadataCount() == 0)
        return;
    m_impl->metadata->dynamicMetadata(frame, out);
}

// A dump with 100 pictures and a single metadata record answers 100, and one without pictures
// answers 0 even if records exist.
std::uint64_t DumpReader::dynamicMetadataCount() {
    return frameCount();
}

bool DumpReader::hasStaticMetadata() {
    return m_impl->metadata && m_impl->metadata->hasStaticMetadata();
}

std::uint16_t DumpReader::audioTrackCount() {
    return m_impl->audio ? m_impl->audio->audioTrackCount() : 0;
}

void DumpReader::audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) {
    if (!m_impl->audio)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No audio data found.");
    m_impl->audio->audioData(frame, tracks);
}

void DumpReader::audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) {
    if (!m_impl->audio)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No audio data found..");
    m_impl->audio->audioData(frame, track, data);
}

// Zero stands only for a dump without sound; when sound exists, a track or frame out of range
// throws INVALID_ARGUMENT instead.
std::uint64_t DumpReader::audioDataSize(std::uint64_t frame, std::uint16_t track) {
    return m_impl->audio ? m_impl->audio->audioDataSize(frame, track) : 0;
}

AudioEssenceType DumpReader::audioEssenceType() {
    return m_impl->audio ? m_impl->audio->audioEssenceType() : AudioEssenceType::None;
}

void DumpReader::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    if (!m_impl->video)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No image data found.");
    m_impl->video->imageData(frame, data);
}

std::uint64_t DumpReader::imageDataSize(std::uint64_t frame) {
    return m_impl->video ? m_impl->video->imageDataSize(frame) : 0;
}

// Only pictures are counted, so a dump with nothing but sound has 0 frames here although its audio
// can still be read by frame number.
std::uint64_t DumpReader::frameCount() {
    return m_impl->video ? m_impl->video->frameCount() : 0;
}

// The codec named in the metadata takes precedence over the picture files, so a type can be
// reported even when the dump has no pictures. The video reader is asked only if there is no
// metadata.
ImageEssenceType DumpReader::imageEssenceType() {
    if (m_impl->metadata) {
        if (!m_impl->cachedStatic) {
            // Reading into a local first means that a throw leaves the cache empty, and the next
            // call tries again rather than using half-filled data.
            StaticMetadata metadata;
            m_impl->metadata->staticMetadata(metadata);
            m_impl->cachedStatic = std::move(metadata);
        }
        return QorLib::imageEssenceType(m_impl->cachedStatic->clipInfo.videoCodec);
    }
    return m_impl->video ? m_impl->video->imageEssenceType() : ImageEssenceType::None;
}

// Empty buffers skip their part, so a caller can fetch metadata alone. The metadata step is
// unconditional and comes last: without metadata.json the call ends in INVALID_STATE after the
// requested buffers have been filled.
void DumpReader::frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                           DynamicMetadata& out) {
    if (!image.empty())
        imageData(frame, image);
    if (!audio.empty())
        audioData(frame, audio);
    dynamicMetadata(frame, out);
}

// The view points into the stored string and is valid only while this reader exists.
std::string_view DumpReader::path() const {
    return m_impl->path;
}

} // namespace QorLib::Input
