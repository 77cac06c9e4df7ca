// Clip source over a camera MXF clip.
#include "Input/MxfSource.h"

#include "Input/MxfReader.h"
#include "Result.h"

namespace QorLib::Input {

// Puts a frame-number check in front of the one reader it owns, then hands the call on; the calls
// that take no frame number go straight through. Dynamic metadata has two paths: single frames are
// read from the file until the whole list or its count is asked for, and from then on they come
// out of a cache of one record per frame. Dropping damaged frames renumbers the clip, so that call
// also empties the cache.
struct MxfSource::Impl {
    MxfReader reader;
    std::vector<DynamicMetadata> dynamicMetadataCache;

    explicit Impl(std::string_view path) : reader(path) {}

    void enforceFrameNumberIsValid(std::uint64_t frame) const {
        // The count is asked afresh on each call, so the check follows a change in the clip's
        // numbering. With 10 frames, 9 passes and 10 throws; a clip of no frames refuses every
        // number.
        if (frame >= reader.frameCount())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "MxfSource: no frame " << frame << " could be retrieved. The clip has only "
                                                << reader.frameCount() << " frames.");
    }

    // A failure while filling leaves the cache empty: keeping the records read so far would later hand
    // out a shortened list as if it were the whole clip.
    void fillCache() {
        // An empty cache stands for "not filled yet". A clip of no frames therefore comes past
        // here each time, but the loop below then reads nothing.
        if (!dynamicMetadataCache.empty())
            return;
        std::vector<DynamicMetadata> records;
        for (std::uint64_t frame = 0; frame < reader.frameCount(); ++frame) {
            // The record is added first and filled in place. The reference to it lasts for this
            // one read, since the next emplace_back may move the storage.
            records.emplace_back();
            reader.readDynamicRdd55Metadata(frame, records.back());
        }
        dynamicMetadataCache = std::move(records);
    }
};

MxfSource::MxfSource(std::string_view path) : m_impl(std::make_unique<Impl>(path)) {}
MxfSource::~MxfSource() = default;

void MxfSource::staticMetadata(StaticMetadata& out) {
    out = m_impl->reader.staticMetadata();
}

std::vector<DynamicMetadata> MxfSource::dynamicMetadata() {
    m_impl->fillCache();
    return m_impl->dynamicMetadataCache;
}

void MxfSource::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    m_impl->enforceFrameNumberIsValid(frame);
    const auto& cache = m_impl->dynamicMetadataCache;
    // A single frame does not fill the cache: one record costs one read, not a pass over the clip.
    if (cache.empty()) {
        m_impl->reader.readDynamicRdd55Metadata(frame, out);
        return;
    }
    // A second bound, against the cache's own size, because operator[] checks nothing.
    if (frame >= cache.size())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "MxfSource: no metadata for frame "
                                                      << frame << " could be retrieved. Only " << cache.size()
                                                      << " frames could be loaded from the clip.");
    out = cache[frame];
}

// The first call reads the metadata of every frame, which frameCount does not.
std::uint64_t MxfSource::dynamicMetadataCount() {
    m_impl->fillCache();
    return m_impl->dynamicMetadataCache.size();
}

bool MxfSource::hasStaticMetadata() {
    return true;
}

std::uint16_t MxfSource::audioTrackCount() {
    return static_cast<std::uint16_t>(m_impl->reader.audioTrackCount());
}

void MxfSource::audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readAudioData(frame, tracks);
}

void MxfSource::audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readAudioData(frame, std::uint32_t{track}, data);
}

std::uint64_t MxfSource::audioDataSize(std::uint64_t frame, std::uint16_t track) {
    m_impl->enforceFrameNumberIsValid(frame);
    return m_impl->reader.readAudioDataSize(frame, track);
}

AudioEssenceType MxfSource::audioEssenceType() {
    return m_impl->reader.audioEssenceType();
}

void MxfSource::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readImageData(frame, data);
}

bool MxfSource::imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readImageDataPart(frame, offset, data);
    return true;
}

bool MxfSource::imageDataRange(std::uint64_t frame, FileRange& out) {
    m_impl->enforceFrameNumberIsValid(frame);
    // Assigned once the reader has answered, so a throw leaves out as it was.
    out = m_impl->reader.imageDataRange(frame);
    return true;
}

std::uint64_t MxfSource::imageDataSize(std::uint64_t frame) {
    m_impl->enforceFrameNumberIsValid(frame);
    return m_impl->reader.readImageDataSize(frame);
}

std::uint64_t MxfSource::frameCount() {
    return m_impl->reader.frameCount();
}

ImageEssenceType MxfSource::imageEssenceType() {
    return m_impl->reader.imageEssenceType();
}

void MxfSource::frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                          DynamicMetadata& out) {
    // The metadata comes from the frame's package here even when the cache is filled.
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readFrame(frame, image, audio, out);
}

std::string_view MxfSource::path() const {
    return m_impl->reader.path();
}

std::vector<std::string> MxfSource::unknownMxfLabels() const {
    return m_impl->reader.getUnknownMxfLabels();
}

MxfUnreadTracks MxfSource::unreadTracks() const {
    return m_impl->reader.unreadTracks();
}

bool MxfSource::needsRecovery() const {
    return m_impl->reader.needsRecovery();
}

void MxfSource::performRecovery() {
    m_impl->reader.performRecovery();
}

std::vector<std::uint64_t> MxfSource::damagedFrames() const {
    return m_impl->reader.damagedFrames();
}

std::optional<MxfLengthDisagreement> MxfSource::lengthDisagreement() const {
    return m_impl->reader.lengthDisagreement();
}

// If frame 3 of 0 to 5 is dropped, the old frame 4 becomes 3, while a kept cache would still give
// the dropped frame's record at 3. When the reader throws, the cache stays as it was.
std::vector<std::uint64_t> MxfSource::keepWholeFrames() {
    std::vector<std::uint64_t> left = m_impl->reader.keepWholeFrames();
    m_impl->dynamicMetadataCache.clear(); // numbered as the file's frames
    return left;
}

} // namespace QorLib::Input
