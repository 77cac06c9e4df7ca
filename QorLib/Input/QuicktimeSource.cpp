// Clip source over a camera QuickTime movie.
#include "Input/QuicktimeSource.h"

#include "Input/QuicktimeReader.h"
#include "Result.h"

namespace QorLib::Input {

// Serves a clip by forwarding each request to one movie reader, which is opened at construction
// and lives as long as the source. Calls that take a frame number first pass it through the range
// check, so a bad number throws before the reader is asked. The shared state is the record cache:
// whole-clip requests fill it, single-record requests only use it if it is already there. As reads
// move the reader's file position, one source belongs to one thread at a time.
struct QuicktimeSource::Impl {
    QuicktimeReader reader;
    std::vector<DynamicMetadata> dynamicMetadataCache;

    explicit Impl(std::string_view path) : reader(path) {}

    void enforceFrameNumberIsValid(std::uint64_t frame) const {
        // Frames count from zero: a clip of 100 frames admits 0 to 99, and an empty clip admits
        // none.
        if (frame >= reader.frameCount())
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "QuicktimeSource: no frame " << frame << " could be retrieved. The clip has only "
                                                      << reader.frameCount() << " frames.");
    }

    // A failure while filling leaves the cache empty: keeping the records read so far would later
    // hand out a shortened list, and a default record in place of the failed frame, as if valid.
    void fillCache() {
        // Empty stands for "not read yet". A clip without frames stays in that state, and its fill
        // is a loop of zero passes.
        if (!dynamicMetadataCache.empty())
            return;
        std::vector<DynamicMetadata> records(reader.frameCount());
        for (std::uint64_t frame = 0; frame < records.size(); ++frame)
            reader.readDynamicRdd55Metadata(frame, records[frame]);
        dynamicMetadataCache = std::move(records);
    }
};

QuicktimeSource::QuicktimeSource(std::string_view path) : m_impl(std::make_unique<Impl>(path)) {}
// Impl is a complete type only from here on, and the deletion by unique_ptr needs that.
QuicktimeSource::~QuicktimeSource() = default;

void QuicktimeSource::staticMetadata(StaticMetadata& out) {
    out = m_impl->reader.staticMetadata();
}

std::vector<DynamicMetadata> QuicktimeSource::dynamicMetadata() {
    m_impl->fillCache();
    // The caller gets a copy, so changing the list does not touch the cache.
    return m_impl->dynamicMetadataCache;
}

void QuicktimeSource::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    m_impl->enforceFrameNumberIsValid(frame);
    // One record is read directly instead of filling the cache, which would cost a pass over the
    // whole clip.
    if (m_impl->dynamicMetadataCache.empty())
        m_impl->reader.readDynamicRdd55Metadata(frame, out);
    else
        out = m_impl->dynamicMetadataCache.at(frame);
}

std::uint64_t QuicktimeSource::dynamicMetadataCount() {
    m_impl->fillCache();
    // The first call reads every record and throws if one fails; frameCount() gives the number of
    // frames without that pass.
    return m_impl->dynamicMetadataCache.size();
}

bool QuicktimeSource::hasStaticMetadata() {
    // Holds for every source that exists, because a reader that cannot convert the clip metadata
    // throws in the constructor.
    return true;
}

std::uint16_t QuicktimeSource::audioTrackCount() {
    return static_cast<std::uint16_t>(m_impl->reader.audioTrackCount());
}

void QuicktimeSource::audioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readAudioData(frame, tracks);
}

// The track is a virtual mono track: two stereo sound tracks give the numbers 0 to 3.
void QuicktimeSource::audioData(std::uint64_t frame, std::uint16_t track, span<std::uint8_t> data) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readAudioData(frame, track, data);
}

std::uint64_t QuicktimeSource::audioDataSize(std::uint64_t frame, std::uint16_t track) {
    m_impl->enforceFrameNumberIsValid(frame);
    return m_impl->reader.readAudioDataSize(frame, track);
}

AudioEssenceType QuicktimeSource::audioEssenceType() {
    return m_impl->reader.audioEssenceType();
}

void QuicktimeSource::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    m_impl->enforceFrameNumberIsValid(frame);
    m_impl->reader.readImageData(frame, data);
}

std::uint64_t QuicktimeSource::imageDataSize(std::uint64_t frame) {
    m_impl->enforceFrameNumberIsValid(frame);
    return m_impl->reader.readImageDataSize(frame);
}

std::uint64_t QuicktimeSource::frameCount() {
    return m_impl->reader.frameCount();
}

ImageEssenceType QuicktimeSource::imageEssenceType() {
    return ImageEssenceType::ProRes;
}

void QuicktimeSource::frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                                DynamicMetadata& out) {
    m_impl->enforceFrameNumberIsValid(frame);
    // The record comes from the reader here, even when the cache is filled.
    m_impl->reader.readFrame(frame, image, audio, out);
}

std::string_view QuicktimeSource::path() const {
    return m_impl->reader.path();
}

} // namespace QorLib::Input
