// Reader of the camera maker's MXF clips over zorvmxf.
#include "Input/MxfReader.h"

#include "Input/FileReader.h"
#include "Input/MxfEssenceLabels.h"
#include "Logger.h"
#include "Metadata/Converter/DescriptiveMxfConverter.h"
#include "Metadata/Converter/DynamicMxfConverter.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "Metadata/Converter/StaticMxfConverter.h"
#include "Metadata/MetadataUtils.h"
#include "Mxf/MxfFile.h"
#include "Mxf/MxfMediaMemory.h"
#include "Result.h"
#include "Utils/MxfInitializer.h"
#include "Utils/Rational.h"

#include "zorvmxf/zorvmxf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QorLib::Input {

namespace {

// Reads pictures, sound and metadata out of an MXF clip, with zorvmxf telling where things lie and
// FileReader fetching the bytes. Impl opens the file and gives the library callbacks into it;
// readCounts then fills the frame count and track table, at once or, for a clip that needs it,
// after performRecovery. The public read methods translate the caller's frame number through
// fileFrame, as keepWholeFrames may have left damaged frames out. The file position and the
// package buffers are shared, so frame data is read under one mutex. Static metadata is read on
// first use and cached.
constexpr std::int32_t kOpenFlags = ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT;
constexpr std::uint32_t kMaxUnknownLabels = 100;

// Anything but ZORVMXF_OK throws. Codes that are an answer rather than a failure, such as
// ZORVMXF_RECOVERY_NEEDED from zorvmxf_open or ZORVMXF_ERR_CP_INCOMPLETE from zorvmxf_check_cp,
// have to be sorted out before a result comes here.
void checkCall(std::int32_t result, const char* call) {
    if (result != ZORVMXF_OK)
        QORLIB_THROW(ErrorCode::MXF_ERROR,
                     "MxfReader: " << call << "() fails with: " << zorvmxf_strerror(result));
}

// For the library's plain C records: memset clears the bytes, so T must have no constructor or
// owned member whose state this would overwrite.
template <typename T> T zeroed() {
    T value;
    std::memset(&value, 0, sizeof value);
    return value;
}

// A byte range that the file places inside a package must lie within the bytes read for it.
void checkInside(std::uint64_t offset, std::uint64_t length, std::uint64_t packageLength, const char* what,
                 std::uint64_t frame) {
    // Written as a subtraction so that a huge length cannot wrap a sum. With a package of 1000
    // bytes, 200 bytes at 900 throw because 200 > 100. The first test keeps the subtraction from
    // going below zero.
    if (offset > packageLength || length > packageLength - offset)
        QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: " << what << " of frame " << frame << " at " << offset
                                                         << " with " << length
                                                         << " bytes lies outside its content package of "
                                                         << packageLength << " bytes");
}

} // namespace

// Holds the reader's whole state. Its address is given to the library as the callbacks' user data,
// so an Impl must stay where it was built; MxfReader keeps it behind a pointer. Apart from
// fileFrame and readTimecode, the methods here that take a frame number expect the file's own,
// already translated by fileFrame.
struct MxfReader::Impl {
    // Where a sound track of the reader lies: the clip's sound stream and the channel's place among those the
    // stream's elements interleave, `width` bytes a sample.
    struct ChannelPlace {
        std::uint32_t stream = 0;
        std::uint32_t index = 0;
        std::uint32_t channels = 1;
        std::uint32_t width = 0;
    };

    // One channel's samples from an element whose sample instants hold every channel in turn.
    static void takeChannel(span<const std::uint8_t> element, const ChannelPlace& place,
                            span<std::uint8_t> out) {
        // One sample instant across all channels. With width 3, 2 channels and index 1, block is
        // 6: bytes 3 to 5 of the element go to 0 to 2 of the output, then 9 to 11 go to 3 to 5. A
        // sample that does not fit whole in the output, or an instant cut off at the element's
        // end, is not copied.
        const std::size_t block = std::size_t{place.width} * place.channels;
        for (std::size_t at = 0, to = 0; to + place.width <= out.size() && at + block <= element.size();
             at += block, to += place.width)
            std::memcpy(out.data() + to, element.data() + at + std::size_t{place.index} * place.width,
                        place.width);
    }

    // Members are destroyed in reverse order, so handle goes first, while the file its callbacks
    // read and the guard still exist. Keep these three in this order.
    MxfInitializer guard;
    mutable FileReader file; // position changes under the mutex in const reads
    MxfFile handle;
    std::optional<zorvmxf_recovery_info_t> recovery;
    mutable std::vector<std::uint8_t> package;
    mutable std::vector<std::uint8_t> packageHead; // apart from `package`, which keeps its frame size
    // Guards the file position, both package buffers and partSpan. It is not recursive:
    // readPackage and ptpOfPackage leave the locking to their caller, while readDynamicMetadata,
    // readPtpTimestamp, readImageData, readImageDataPart, readAudioData and readFrameData lock it
    // themselves and must not be called with it held.
    mutable std::mutex mutex;
    // The picture span of the frame last read in parts, so that a frame streamed through a small buffer
    // asks the library for it once, not once per part. Under the mutex.
    struct PictureSpan {
        std::uint64_t frame;
        std::uint64_t offset;
        std::uint64_t length;
    };
    mutable std::optional<PictureSpan> partSpan;
    bool recoveryNeeded = false;
    std::int32_t pictureType = 0;
    std::int32_t soundType = 0;
    std::uint32_t trackCount = 0; // sound channels, each a track of its own (`channelPlaces`)
    std::vector<ChannelPlace> channelPlaces;
    std::uint64_t frames = 0;     // the frames handed out
    std::uint64_t fileFrames = 0; // the file's own
    // The file's frames that are handed out, once the damaged ones are left out; empty: every frame of the
    // file.
    std::vector<std::uint64_t> kept;
    // Cached result of damagedFrames in the file's numbering, ascending; unset means not checked
    // yet, an empty list means checked and whole.
    mutable std::optional<std::vector<std::uint64_t>> damaged;
    // The outer level says whether lengthDisagreement has asked the library yet, the inner one
    // whether the lengths differ.
    mutable std::optional<std::optional<MxfLengthDisagreement>> disagreement;
    std::optional<StaticMetadata> staticMetadata;
    // One entry per track, in the order of channelPlaces; filled only by readStaticMetadata, so
    // readFrameData depends on that having run.
    std::vector<std::uint32_t> bytesPerSample;

    // The library calls this from within its own calls, so it takes no lock: zorvmxf_check_cp, for
    // one, is called with the mutex held, and a read from inside it could not lock it again. A
    // short read is returned as the smaller count, a failed seek or an exception as -1.
    static std::int64_t readCallback(zorvmxf_media_buffer_t* buffer, std::uint64_t bufferOffset,
                                     zorvmxf_fileoffset_t position, std::uint64_t count, void* user) {
        if (!buffer || !user || !buffer->data)
            return -1;
        auto* impl = static_cast<Impl*>(user);
        try {
            impl->file.seekg(position.offset, position.from_end ? SeekDir::End : SeekDir::Begin);
            if (!impl->file.good())
                return -1;
            impl->file.read(span<char>(reinterpret_cast<char*>(buffer->data + bufferOffset), count));
            return static_cast<std::int64_t>(impl->file.gcount());
        } catch (...) {
            return -1; // never let an exception cross the library
        }
    }

    static std::int32_t fileSizeCallback(zorvmxf_file_attrib_t* attributes, void* user) {
        if (!attributes || !user)
            return -1;
        attributes->file_size = static_cast<Impl*>(user)->file.size();
        return 0;
    }

    // Opens the file, then the library on top of it. There are three outcomes: a readable clip,
    // whose counts are read at once; one that needs recovery, which stays open with its counts
    // unread; and a refusal, which throws with the plainest reason that can be found.
    explicit Impl(std::string_view path) {
        if (path.empty())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "MxfReader: file path is empty");
        file.open(path);
        if (!file.isOpen())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "MxfReader: failed to open " << path << " for reading: " << file.lastError().msg());
        zorvmxf_callbacks_t callbacks{};
        callbacks.read = readCallback;
        callbacks.file_attributes = fileSizeCallback;
        useLargeBufferMemory(callbacks);
        callbacks.user_data = this;
        callbacks.io_alignment = 1;
        std::int32_t result = ZORVMXF_ERR_INTERNAL;
        MxfMessageHold libraryMessages;
        zorvmxf_file_t* opened = zorvmxf_open(kOpenFlags, &result, callbacks);
        // The handle takes the pointer before the result is judged, so that a throw further down
        // leaves it to the handle's destructor.
        handle = MxfFile(opened, result == ZORVMXF_RECOVERY_NEEDED);
        recoveryNeeded = result == ZORVMXF_RECOVERY_NEEDED;
        // A clip in need of recovery also passes here, as its result is not negative, but its
        // counts are left for performRecovery to read.
        if (opened && result >= 0) {
            if (!recoveryNeeded)
                readCounts();
            return;
        }
        // Why the library refused the file, the header partition pack says for the usual cases: as not
        // supported, the files it has no picture essence for (other codings, sound only) and the layouts it
        // does not take; as invalid, a file that ends inside its header. Then the library's own lines, which
        // speak of what it missed on the way, are left to the debug log; otherwise its own words stand.
        std::vector<std::uint8_t> head(std::min<std::uint64_t>(file.size(), kMxfHeadSize));
        // Cut down to the bytes really read: cutShortMxfReason compares this size with the file's
        // to tell a file that ends inside its partition pack from one of which only the start is
        // at hand.
        head.resize(readAt(0, head.data(), head.size()));
        const bool unsupported = result == ZORVMXF_ERR_NOT_SUPPORTED;
        const std::string reason =
            unsupported ? unreadableMxfReason(head) : cutShortMxfReason(head, file.size());
        if (!reason.empty())
            libraryMessages.drop();
        QORLIB_THROW(unsupported ? ErrorCode::TYPE_NOT_SUPPORTED : ErrorCode::MXF_ERROR,
                     "MxfReader: failed to open "
                         << path << " for reading: " << (reason.empty() ? zorvmxf_strerror(result) : reason));
    }

    void ensureOpenStatus() const {
        if (!handle)
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Could not perform read action on non open MXF file.");
    }

    zorvmxf_file_t* h() const { return handle.get(); }

    // Refreshes what depends on the library's view of the clip, on opening and again after a
    // recovery. The kept frames, the damage check and the length comparison refer to the former
    // frame count, so they are dropped along with it.
    void readCounts() {
        checkCall(zorvmxf_get_essence_types(h(), &pictureType, &soundType), "zorvmxf_get_essence_types");
        checkCall(zorvmxf_get_duration(h(), &frames), "zorvmxf_get_duration");
        fileFrames = frames;
        kept.clear();
        damaged.reset();
        disagreement.reset();
        std::uint32_t streams = 0;
        checkCall(zorvmxf_number_of_audio_streams_get(h(), &streams), "zorvmxf_number_of_audio_streams_get");
        channelPlaces.clear();
        // Flattens streams into tracks: a stream of 2 channels followed by one of 1 channel gives
        // the places (0,0), (0,1) and (1,0) as stream and index, so track 2 is stream 1. This
        // order is the reader's track numbering.
        for (std::uint32_t s = 0; s < streams; ++s) {
            std::uint32_t channels = 1;
            checkCall(zorvmxf_number_of_audio_channels_get(h(), s, &channels),
                      "zorvmxf_number_of_audio_channels_get");
            zorvmxf_aes3_sound_essence_descriptor_t* sound = nullptr;
            checkCall(zorvmxf_aes3_sound_essence_descriptor_get(h(), s, &sound),
                      "zorvmxf_aes3_sound_essence_descriptor_get");
            // Bytes of one channel's sample: a block_align of 6 over 2 channels gives 3.
            const std::uint32_t width = sound ? sound->block_align / channels : 0;
            for (std::uint32_t c = 0; c < channels; ++c)
                channelPlaces.push_back({s, c, channels, width});
        }
        trackCount = static_cast<std::uint32_t>(channelPlaces.size());
    }

    // The file's frame handed out as `frame`. One past the kept frames is past the file's, so that the
    // library refuses it as it refuses any frame past the end.
    std::uint64_t fileFrame(std::uint64_t frame) const {
        // With 10 frames in the file and 3 and 7 left out, kept is 0, 1, 2, 4, 5, 6, 8, 9: frame 3
        // becomes file frame 4, frame 6 becomes 8, and frame 8, one past the last, becomes 10 + (8
        // - 8) = 10, which the file does not have either.
        if (kept.empty())
            return frame;
        return frame < kept.size() ? kept[frame] : fileFrames + (frame - kept.size());
    }

    // Every frame of the file is looked at as copy reads it: its package holds the clip's items whole where
    // the index places it, and its frame metadata reads. A failure to read the file is no damage: it fails.
    const std::vector<std::uint64_t>& damagedFrames() const {
        if (damaged)
            return *damaged;
        std::vector<std::uint64_t> found;
        for (std::uint64_t frame = 0; frame < fileFrames; ++frame) {
            std::int32_t checked = ZORVMXF_ERR_INTERNAL;
            {
                // Held for this call alone: the two metadata reads below lock the mutex
                // themselves.
                const std::lock_guard<std::mutex> lock(mutex);
                checked = zorvmxf_check_cp(h(), frame);
            }
            // An incomplete package is the answer sought, not an error; any other failure ends the
            // check. The metadata of such a frame is not tried, so no frame is listed twice.
            if (checked == ZORVMXF_ERR_CP_INCOMPLETE) {
                found.push_back(frame);
                continue;
            }
            checkCall(checked, "zorvmxf_check_cp");
            try {
                (void)readDynamicMetadata(frame);
                (void)readPtpTimestamp(frame);
            } catch (const ErrorValue& e) {
                // Only MXF_ERROR counts against the frame; an error of another kind passes on to
                // the caller.
                if (e.errorCode() != ErrorCode::MXF_ERROR)
                    throw;
                found.push_back(frame);
            }
        }
        // Stored only once the loop has run to its end, so a check broken off by an exception
        // starts over on the next call.
        damaged = std::move(found);
        return *damaged;
    }

    // Leaves the damaged frames out of what the reader hands out and returns their numbers in the
    // file. Without damaged frames nothing changes. A second call finds the same list, as
    // damagedFrames works on fileFrames and not on the shortened count.
    std::vector<std::uint64_t> keepWholeFrames() {
        const std::vector<std::uint64_t> left = damagedFrames();
        if (left.empty())
            return left;
        // Has to throw: an empty kept list means that every frame of the file is handed out, the
        // very opposite.
        if (left.size() == fileFrames)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: no frame of "
                                                   << file.filepath()
                                                   << " is whole: the content packages of all " << fileFrames
                                                   << " frames are damaged");
        kept.clear();
        // Walks both ascending lists side by side, with next at the first damaged frame not passed
        // yet. With 3 and 7 in left, it steps on at those two frames and keeps the others.
        for (std::uint64_t frame = 0, next = 0; frame < fileFrames; ++frame) {
            if (next < left.size() && left[next] == frame)
                ++next;
            else
                kept.push_back(frame);
        }
        frames = kept.size();
        staticMetadata.reset(); // its duration was the file's
        partSpan.reset();
        return left;
    }

    // A track past the last keeps its number, so that the library refuses it as before.
    ChannelPlace placeOf(std::uint32_t track) const {
        return track < channelPlaces.size() ? channelPlaces[track] : ChannelPlace{track, 0, 1, 0};
    }

    void performRecovery() {
        if (!recoveryNeeded) {
            QORLIB_LOG(LogLevel::Warning,
                       "No MXF clip recovery performed on a clip, which is already recovered "
                       "or does not need a recovery.");
            return;
        }
        recovery = zeroed<zorvmxf_recovery_info_t>();
        // The library recovers all complete frames or none.
        const std::int32_t recovered = zorvmxf_attempt_recovery(h(), &*recovery);
        if (recovered != ZORVMXF_OK)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: no frame could be recovered: "
                                               "zorvmxf_attempt_recovery() fails with: "
                                                   << zorvmxf_strerror(recovered));
        // The constructor skipped the counts of this clip, so this is the first time its frames,
        // tracks and essence types become known.
        readCounts();
        partSpan.reset();
        // Cleared last: if the recovery or reading the counts throws, the reader still reports
        // that it needs recovery.
        recoveryNeeded = false;
    }

    // Whole-file reads through the file reader, under the mutex: all of `count` or an error.
    std::uint64_t readAt(std::uint64_t offset, std::uint8_t* into, std::uint64_t count) const {
        file.seekg(static_cast<std::int64_t>(offset), SeekDir::Begin);
        // A failed seek counts as zero bytes. A short read is not turned into an exception here;
        // callers compare the returned count with what they asked for, or shrink their buffer to
        // it.
        if (!file.good())
            return 0;
        file.read(span<char>(reinterpret_cast<char*>(into), count));
        return file.gcount();
    }

    // The frame's content package into `package`; the caller holds the mutex.
    void readPackage(std::uint64_t frame) const {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        checkCall(zorvmxf_get_cp_offset(h(), frame, &offset), "zorvmxf_get_cp_offset");
        checkCall(zorvmxf_get_cp_length(h(), frame, &length), "zorvmxf_get_cp_length");
        // Offset and length come from the file's index: a package reaching past the file's end is not
        // allocated for, it is the short read it would be.
        const std::uint64_t available = offset < file.size() ? file.size() - offset : 0;
        // In a file of 1000 bytes, a package of 300 at 900 has 100 available and is refused before
        // any memory is set aside for it.
        if (length > available)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting content package "
                                                   << frame << ": could only read " << available << " from "
                                                   << length << " bytes");
        package.resize(length);
        const std::uint64_t got = readAt(offset, package.data(), length);
        if (got != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting content package "
                                                   << frame << ": could only read " << got << " from "
                                                   << length << " bytes");
    }

    // The timestamp in `bytes` (absent or present), or nothing when the library finds no answer in them.
    std::optional<std::optional<Recording::PtpTimestamp>> ptpIn(std::vector<std::uint8_t>& bytes) const {
        zorvmxf_byte_range_t range{bytes.data(), bytes.size()};
        std::uint8_t present = 0;
        std::uint32_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        // No exception here, unlike in ptpOfPackage: the bytes may be just the package's head, and
        // readPtpTimestamp then goes on to the whole package.
        if (zorvmxf_read_ptp_timestamp(h(), &range, &present, &seconds, &nanoseconds) != ZORVMXF_OK)
            return std::nullopt;
        if (!present)
            return std::optional<Recording::PtpTimestamp>{};
        Recording::PtpTimestamp timestamp{};
        timestamp.nanoSeconds = nanoseconds;
        timestamp.seconds = seconds;
        return std::optional<Recording::PtpTimestamp>{timestamp};
    }

    // Works on what readPackage last left in package, under the same lock. A library failure
    // throws, since there are no further bytes to look in.
    std::optional<Recording::PtpTimestamp> ptpOfPackage() const {
        zorvmxf_byte_range_t range{package.data(), package.size()};
        std::uint8_t present = 0;
        std::uint32_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        checkCall(zorvmxf_read_ptp_timestamp(h(), &range, &present, &seconds, &nanoseconds),
                  "zorvmxf_read_ptp_timestamp");
        if (!present)
            return std::nullopt;
        Recording::PtpTimestamp timestamp{};
        timestamp.nanoSeconds = nanoseconds;
        timestamp.seconds = seconds;
        return timestamp;
    }

    // The timestamp sits in the system item ahead of the picture: reading the package's head up to the
    // picture finds it without pulling a whole frame of picture bytes through memory. Whatever that head
    // does not settle is looked up in the whole package, as before.
    std::optional<Recording::PtpTimestamp> readPtpTimestamp(std::uint64_t frame) const {
        const std::lock_guard<std::mutex> lock(mutex);
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        std::uint64_t pictureOffset = 0;
        // A failure in this chain only skips the shortcut: readPackage below asks the library
        // again and throws if the package cannot be placed. A picture offset of 0 leaves no head
        // to look in, and one at or past the length cannot be right.
        if (zorvmxf_get_cp_offset(h(), frame, &offset) == ZORVMXF_OK &&
            zorvmxf_get_cp_length(h(), frame, &length) == ZORVMXF_OK &&
            zorvmxf_get_video_relative_offset(h(), frame, &pictureOffset) == ZORVMXF_OK &&
            pictureOffset > 0 && pictureOffset < length) {
            packageHead.resize(static_cast<std::size_t>(pictureOffset));
            if (readAt(offset, packageHead.data(), pictureOffset) == pictureOffset)
                if (auto found = ptpIn(packageHead))
                    return *found;
        }
        readPackage(frame);
        return ptpOfPackage();
    }

    // Reads and parses one frame's camera metadata. The bytes go into a local buffer, so the mutex
    // is held for the read alone and the parsing runs outside it.
    zorvmxf_camera_system_state_t readDynamicMetadata(std::uint64_t frame) const {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        const std::int32_t r = zorvmxf_get_cp_metadata_offset(h(), frame, &offset, &length);
        if (r != ZORVMXF_OK)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: zorvmxf_get_cp_metadata_offset() fails in frame "
                                                   << frame << " with: " << zorvmxf_strerror(r));
        // The length comes from the file: never allocate more than the file holds.
        if (offset > file.size())
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting dynamic metadata from mxf frame "
                                                   << frame << ": could only read 0 from " << length
                                                   << " bytes");
        // The span runs to the package's end, fill included; the last package of a recovered clip may end
        // with the file before its fill. The items themselves must be whole: their parsing checks that.
        length = std::min<std::uint64_t>(length, file.size() - offset);
        auto state = zeroed<zorvmxf_camera_system_state_t>();
        // A package without frame metadata (another writer's) reads as "not set", the same as one whose
        // system item holds no camera metadata: whether a writer puts a system item in front of the picture
        // does not change what its frames say.
        if (length == 0) {
            zorvmxf_camera_system_state_invalidate(&state);
            return state;
        }
        std::vector<std::uint8_t> buffer(length);
        std::uint64_t got = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            got = readAt(offset, buffer.data(), length);
        }
        if (got != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting dynamic metadata from mxf frame "
                                                   << frame << ": could only read " << got << " from "
                                                   << length << " bytes");
        const zorvmxf_byte_range_t range{buffer.data(), got};
        checkCall(zorvmxf_dyn_metadata(h(), &range, &state), "zorvmxf_dyn_metadata");
        return state;
    }

    // Here frame is the number handed out, so the timecode runs on without gaps when damaged
    // frames are left out. With a start of 86400 at 24 frames a second, frame 24 gives 86424, or
    // 01:00:01:00.
    Recording::Timecode readTimecode(std::uint64_t frame) const {
        std::uint64_t start = 0;
        checkCall(zorvmxf_get_start_timecode(h(), &start), "zorvmxf_get_start_timecode");
        zorvmxf_timecode_descriptor_t* descriptor = nullptr;
        const std::int32_t r = zorvmxf_timecode_descriptor_get(h(), &descriptor);
        // A null descriptor with a good result is turned into ZORVMXF_ERR_NOT_AVAILABLE, so that
        // the lines below can rely on the pointer.
        checkCall(r != ZORVMXF_OK ? r : (descriptor ? ZORVMXF_OK : ZORVMXF_ERR_NOT_AVAILABLE),
                  "zorvmxf_timecode_descriptor_get");
        // The clip's own drop-frame flag decides how labels are counted (only at 29.97 and 59.94).
        return framecountToTimecode(start + frame, Rational(descriptor->rate.num, descriptor->rate.den),
                                    descriptor->drop_frame != 0);
    }

    // Asks only where the picture lies and reads nothing itself. The span is not compared with the
    // file's size here; checkInFile does that for the callers that need it.
    std::uint64_t imageSpan(std::uint64_t frame, std::uint64_t& offset) const {
        std::uint64_t length = 0;
        const std::int32_t r = zorvmxf_get_video_frame_span(h(), frame, &offset, &length);
        if (r != ZORVMXF_OK)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: zorvmxf_get_video_frame_span() fails for frame "
                                                   << frame << " with: " << zorvmxf_strerror(r));
        return length;
    }

    // Callers size their buffers from these lengths: a span reaching past the file's end is refused.
    void checkInFile(std::uint64_t offset, std::uint64_t length, const char* call) const {
        if (offset > file.size() || length > file.size() - offset)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: " << call << "() gives " << length << " bytes at "
                                                             << offset << ", beyond the file's "
                                                             << file.size() << " bytes");
    }

    std::uint64_t getImageDataSize(std::uint64_t frame) const {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        checkCall(zorvmxf_get_video_frame_span(h(), frame, &offset, &length), "zorvmxf_get_video_frame_span");
        checkInFile(offset, length, "zorvmxf_get_video_frame_span");
        return length;
    }

    // The buffer must have exactly the size that getImageDataSize gives; a larger one is refused
    // as well. The bytes go straight into it, so it may be partly filled when a short read throws.
    void readImageData(std::uint64_t frame, span<std::uint8_t> data) const {
        std::uint64_t offset = 0;
        const std::uint64_t length = imageSpan(frame, offset);
        if (data.size() != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: zorvmxf_get_video_frame_span() fails for frame "
                                                   << frame << ": wrong buffer size " << data.size()
                                                   << ", needed " << length);
        std::uint64_t got = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            got = readAt(offset, data.data(), data.size());
        }
        if (got != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting image data mxf frame "
                                                   << frame << ": read only " << got << " from " << length
                                                   << " bytes");
    }

    void readImageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) const {
        const std::lock_guard<std::mutex> lock(mutex);
        // Only a change of frame asks the library again. The number compared is the file's own, so
        // a cached span does not depend on which frames are handed out.
        if (!partSpan || partSpan->frame != frame) {
            partSpan.reset();
            std::uint64_t start = 0;
            const std::uint64_t length = imageSpan(frame, start);
            checkInFile(start, length, "zorvmxf_get_video_frame_span");
            partSpan = PictureSpan{frame, start, length};
        }
        // For a picture of 1000 bytes, 200 bytes at 900 fail because 200 > 100; an empty part at
        // offset 1000 still passes this test.
        if (offset > partSpan->length || data.size() > partSpan->length - offset)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: part of " << data.size() << " bytes at " << offset
                                                                     << " lies outside the picture of frame "
                                                                     << frame << " with " << partSpan->length
                                                                     << " bytes");
        const std::uint64_t got = readAt(partSpan->offset + offset, data.data(), data.size());
        if (got != data.size())
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting image data mxf frame "
                                                   << frame << ": read only " << got << " from "
                                                   << data.size() << " bytes at " << offset);
    }

    // One track's bytes in the frame; *offsetOut gets where its stream's samples start.
    std::uint64_t getAudioDataSize(std::uint64_t frame, std::uint32_t track,
                                   std::uint64_t* offsetOut = nullptr) const {
        const ChannelPlace place = placeOf(track);
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        checkCall(zorvmxf_get_audio_frame_span(h(), frame, place.stream, &offset, &length),
                  "zorvmxf_get_audio_frame_span");
        if (offsetOut)
            *offsetOut = offset;
        // The span covers the whole stream's element: 11520 bytes with 2 channels are 5760 for
        // each track. The offset handed back is the element's start for each of its tracks, not
        // the channel's first sample.
        return length / place.channels;
    }

    void readAudioData(std::uint64_t frame, std::uint32_t track, span<std::uint8_t> data) const {
        if (track >= trackCount)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: audio data track number "
                                                   << track << " is larger than track count " << trackCount);
        std::uint64_t offset = 0;
        const std::uint64_t length = getAudioDataSize(frame, track, &offset);
        if (data.size() != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: audio data buffer size "
                                                   << data.size() << " does not match audio sample count "
                                                   << length);
        const ChannelPlace place = placeOf(track);
        // Stays empty for a stream of one channel, which is read straight into the caller's
        // buffer. Otherwise all channels are needed to pick one: 5760 bytes a track and 2 channels
        // take 11520.
        std::vector<std::uint8_t> element(place.channels == 1 ? 0 : length * place.channels);
        std::uint64_t got = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (place.channels == 1) {
                got = readAt(offset, data.data(), data.size());
            } else {
                // Divided so that it compares with one track's length: 11520 bytes read give 5760.
                got = readAt(offset, element.data(), element.size()) / place.channels;
                takeChannel(element, place, data);
            }
        }
        if (got != length)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: Error getting audio data mxf frame "
                                                   << frame << ": read only " << got << " from " << length
                                                   << " bytes");
    }

    // Reads the frame's whole content package in one go and takes picture, sound and metadata out
    // of memory. The lock lasts to the end because package is shared. Sound in streams of one
    // channel needs bytesPerSample, so readStaticMetadata must have run, as readFrame sees to. An
    // exception may leave some outputs already filled.
    void readFrameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                       zorvmxf_camera_system_state_t& state,
                       std::optional<Recording::PtpTimestamp>& ptp) const {
        const std::lock_guard<std::mutex> lock(mutex);
        readPackage(frame);
        auto record = zeroed<zorvmxf_cp_data_t>();
        record.cp.data = package.data();
        record.total_length = static_cast<std::uint32_t>(package.size());
        checkCall(zorvmxf_get_cp_data(h(), frame, &record), "zorvmxf_get_cp_data");
        auto parsed = zeroed<zorvmxf_camera_system_state_t>();
        checkCall(zorvmxf_get_cp_dyn_metadata(h(), &record, &parsed), "zorvmxf_get_cp_dyn_metadata");
        state = parsed;
        // Left untouched when the package has no timestamp, so the caller has to pass in an empty
        // one.
        if (auto timestamp = ptpOfPackage())
            ptp = timestamp;

        if (record.picture_size != image.size())
            QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: image buffer size "
                                                   << image.size() << " is not actual image buffer size "
                                                   << record.picture_size);
        std::uint64_t pictureOffset = 0;
        checkCall(zorvmxf_get_video_relative_offset(h(), frame, &pictureOffset),
                  "zorvmxf_get_video_relative_offset");
        checkInside(pictureOffset, record.picture_size, package.size(), "picture", frame);
        std::memcpy(image.data(), package.data() + pictureOffset, record.picture_size);

        // No sound buffers means that only picture and metadata are wanted; otherwise there must
        // be one buffer for each track.
        if (audio.empty())
            return;
        if (audio.size() != trackCount)
            QORLIB_THROW(ErrorCode::MXF_ERROR,
                         "MxfReader: audio track buffer size "
                             << audio.size() << " does not match actual audio track count " << trackCount);
        for (std::uint32_t t = 0; t < trackCount; ++t) {
            const ChannelPlace& place = channelPlaces[t];
            // The sample width has two sources: the quantization bits for a stream of one channel,
            // and block_align shared among the channels for an interleaved one. At 1920 samples of
            // 3 bytes, the track's buffer must hold 5760.
            const std::uint32_t width = place.channels == 1 ? bytesPerSample.at(t) : place.width;
            const std::uint32_t expected = record.samples_per_channel * width;
            if (audio[t].size() != expected)
                QORLIB_THROW(ErrorCode::MXF_ERROR,
                             "MxfReader: audio buffer size "
                                 << audio[t].size() << " does not match actual audio samples count "
                                 << record.samples_per_channel << " for track number " << t);
            // A track whose place in the package is unknown is an error, not a copy from the package start.
            std::uint64_t soundOffset = 0;
            checkCall(zorvmxf_get_audio_relative_offset(h(), frame, place.stream, &soundOffset),
                      "zorvmxf_get_audio_relative_offset");
            // The bytes of all the stream's channels, 5760 * 2 = 11520 for two. takeChannel walks
            // the whole element, so the check has to cover that and not just this track's share.
            const std::uint64_t element = std::uint64_t{expected} * place.channels;
            checkInside(soundOffset, element, package.size(), "sound", frame);
            if (place.channels == 1)
                std::memcpy(audio[t].data(), package.data() + soundOffset, expected);
            else
                takeChannel({package.data() + soundOffset, static_cast<std::size_t>(element)}, place,
                            audio[t]);
        }
    }

    // Gathers the clip's descriptors from the library, refuses picture codings that are not
    // supported, and has the converters build the cached StaticMetadata. The descriptors are
    // fetched and tested for null before the record is created. Fills bytesPerSample as well.
    void readStaticMetadata() {
        zorvmxf_picture_essence_descriptor_t* picture = nullptr;
        checkCall(zorvmxf_picture_essence_descriptor_get(h(), &picture),
                  "zorvmxf_picture_essence_descriptor_get");
        if (!picture)
            QORLIB_THROW(ErrorCode::MXF_ERROR,
                         "MxfReader: zorvmxf_picture_essence_descriptor_get() could not read "
                         "zorvmxf_picture_essence_descriptor");
        // Run for its exception only, before anything is built; the codec value itself is dropped.
        try {
            (void)toVideoCodecEnum(UlView(picture->picture_essence_coding));
        } catch (const std::exception&) {
            // What the clip holds, by its essence container labels where they name it, else the label.
            std::vector<std::uint8_t> head(std::min<std::uint64_t>(file.size(), kMxfHeadSize));
            head.resize(readAt(0, head.data(), head.size()));
            const std::string coding = unreadPictureCoding(head);
            QORLIB_THROW(
                ErrorCode::INVALID_FORMAT,
                "Invalid video codec. Supported are ZORVRAW, ZORVRAW HDE, ZORVCORE and ProRes; "
                    << (coding.empty() ? "the picture coding of " : "the pictures of ") << file.filepath()
                    << (coding.empty() ? " is " + toUlString(UlView(picture->picture_essence_coding)) +
                                             ", none of these."
                                       : " are " + coding + "."));
        }

        // One record per track: a channel of an interleaving stream is described as the mono stream it
        // becomes, each record standing for one channel as the clip model has it.
        std::vector<zorvmxf_aes3_sound_essence_descriptor_t> sounds;
        for (std::uint32_t t = 0; t < trackCount; ++t) {
            const ChannelPlace& place = channelPlaces[t];
            zorvmxf_aes3_sound_essence_descriptor_t* sound = nullptr;
            const std::int32_t r = zorvmxf_aes3_sound_essence_descriptor_get(h(), place.stream, &sound);
            checkCall(r != ZORVMXF_OK || sound ? r : ZORVMXF_OK, "zorvmxf_aes3_sound_essence_descriptor_get");
            if (!sound)
                QORLIB_THROW(ErrorCode::MXF_ERROR,
                             "MxfReader: zorvmxf_aes3_sound_essence_descriptor_get() fails "
                             "with: "
                                 << zorvmxf_strerror(ZORVMXF_OK));
            sounds.push_back(*sound);
            // With block_align 6, 2 channels and 288000 bytes a second, the track's record gets 3
            // and 144000. Only the copy in sounds is changed, not the library's descriptor.
            if (place.channels > 1) {
                sounds.back().block_align = static_cast<std::uint16_t>(place.width);
                sounds.back().average_bytes_per_second /= place.channels;
            }
        }

        std::uint32_t identificationCount = 0;
        checkCall(zorvmxf_get_number_of_identifications(h(), &identificationCount),
                  "zorvmxf_identification_list_get");
        // The library fills at most ten records.
        std::vector<zorvmxf_identification_t> identifications(
            std::max<std::uint32_t>(identificationCount, 10));
        std::memset(identifications.data(), 0, identifications.size() * sizeof(zorvmxf_identification_t));
        checkCall(zorvmxf_identifications_get(h(), identifications.data()),
                  "zorvmxf_identification_list_get");
        // A count of 3 keeps 3 of the 10 slots; a count of 14 had 14 slots made but keeps 10, as
        // no more are filled.
        identifications.resize(std::min<std::uint32_t>(identificationCount, 10));

        zorvmxf_descriptive_metadata_t* descriptive = nullptr;
        std::int32_t r = zorvmxf_descriptive_metadata_get(h(), &descriptive);
        // A missing record with a good result counts as not available, because it is dereferenced
        // below.
        checkCall(r == ZORVMXF_OK && !descriptive ? ZORVMXF_ERR_NOT_AVAILABLE : r,
                  "zorvmxf_descriptive_metadata_get");
        zorvmxf_timecode_descriptor_t* timecode = nullptr;
        r = zorvmxf_timecode_descriptor_get(h(), &timecode);
        checkCall(r == ZORVMXF_OK && !timecode ? ZORVMXF_ERR_NOT_AVAILABLE : r,
                  "zorvmxf_timecode_descriptor_get");

        staticMetadata.emplace();
        StaticMetadata& metadata = *staticMetadata;
        try {
            std::array<std::uint8_t, 8> created{};
            std::uint64_t packedCreation = 0;
            checkCall(zorvmxf_get_creation_date(h(), &packedCreation), "zorvmxf_get_creation_date");
            // Copies the eight bytes in the order they lie in memory, without swapping; the
            // converter gets them that way.
            std::memcpy(created.data(), &packedCreation, created.size());
            std::uint64_t start = 0;
            checkCall(zorvmxf_get_start_timecode(h(), &start), "zorvmxf_get_start_timecode");
            std::array<std::uint8_t, 32> umid{};
            checkCall(zorvmxf_get_clip_umid(h(), umid.data()), "zorvmxf_get_clip_umid");

            // frames is the number handed out, so the duration leaves out the damaged frames once
            // keepWholeFrames has run.
            StaticMxfConverter::appendClipBasedMetadata(metadata, *picture, *timecode, identifications,
                                                        sounds, created, static_cast<std::int64_t>(frames),
                                                        static_cast<std::int64_t>(start), umid);
            DescriptiveMxfConverter::appendDescriptiveMetadata(*descriptive, metadata);

            // For this transfer curve the exposure index is taken from the first frame handed out,
            // if that frame has a sensor state; otherwise the converters' value stands.
            // fileFrame(0) is used because the file's frame 0 may be one of those left out.
            if (metadata.color && metadata.sensorState &&
                metadata.color->sceneColorEncoding.sceneColorEncodingTransferCurve ==
                    Processing::TransferCurve::Kurv3) {
                const DynamicMetadata first =
                    DynamicMxfConverter::toDynamicMetadata(readDynamicMetadata(fileFrame(0)), 0);
                if (first.sensorState)
                    metadata.sensorState->exposureIndex = first.sensorState->exposureIndex;
            }
            // Whole bytes from the quantization bits: 24 gives 3, 16 gives 2. Cleared first, since
            // the record can be built again after keepWholeFrames.
            bytesPerSample.clear();
            for (const auto& sound : sounds)
                bytesPerSample.push_back(sound.quantization_bits >> 3);
            if (metadata.clipInfo.videoCodec == Clip::VideoCodec::ZorvcoreCbeStandard)
                metadata.application.cbeImageSize = static_cast<std::int64_t>(getImageDataSize(fileFrame(0)));
        } catch (...) {
            staticMetadata.reset(); // never serve a half-assembled record from the cache
            throw;
        }
    }
};

MxfReader::MxfReader(std::string_view path) : m_impl(std::make_unique<Impl>(path)) {}
MxfReader::~MxfReader() = default;

bool MxfReader::needsRecovery() const {
    m_impl->ensureOpenStatus();
    return m_impl->recoveryNeeded;
}

void MxfReader::performRecovery() {
    m_impl->ensureOpenStatus();
    m_impl->performRecovery();
}

std::vector<std::string> MxfReader::getUnknownMxfLabels() const {
    std::vector<std::array<std::uint8_t, 16>> labels(kMaxUnknownLabels);
    std::uint32_t count = 0;
    checkCall(zorvmxf_unknown_primer_pack_entries(m_impl->h(),
                                                  reinterpret_cast<std::uint8_t(*)[16]>(labels.data()),
                                                  kMaxUnknownLabels, &count),
              "zorvmxf_unknown_primer_pack_entries");
    std::vector<std::string> texts;
    // Limited to the buffer in case the library counts more labels than it had room for: 130 would
    // give 100 texts.
    for (std::uint32_t i = 0; i < std::min(count, kMaxUnknownLabels); ++i)
        texts.push_back(toUlString(UlView(labels[i])));
    return texts;
}

// The numbers are the file's own, also after keepWholeFrames, when the read methods count
// differently. The first call goes through the whole clip; later ones return the cached list.
std::vector<std::uint64_t> MxfReader::damagedFrames() const {
    m_impl->ensureOpenStatus();
    if (m_impl->recoveryNeeded)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "MxfReader: the frames of "
                                                   << m_impl->file.filepath()
                                                   << " are checked once it is recovered");
    return m_impl->damagedFrames();
}

std::optional<MxfLengthDisagreement> MxfReader::lengthDisagreement() const {
    m_impl->ensureOpenStatus();
    if (m_impl->recoveryNeeded)
        return std::nullopt;
    if (!m_impl->disagreement) {
        std::uint64_t stated = 0;
        std::uint8_t indexed = 0;
        std::int32_t result = ZORVMXF_ERR_INTERNAL;
        {
            const std::lock_guard<std::mutex> lock(m_impl->mutex);
            result = zorvmxf_get_header_duration(m_impl->h(), &stated, &indexed);
        }
        // A header whose tracks cannot be walked has been read as far as the clip needs: no finding.
        m_impl->disagreement.emplace();
        // Compared with fileFrames, not with frames, so damaged frames left out do not pass for a
        // disagreement. A header of 240 against 238 in the file gives 240 and 238; a failed call
        // is cached as no finding.
        if (result == ZORVMXF_OK && stated != m_impl->fileFrames)
            m_impl->disagreement->emplace(MxfLengthDisagreement{stated, m_impl->fileFrames, indexed != 0});
    }
    return *m_impl->disagreement;
}

// Changes the numbering for later calls: sizes, timecodes and frameCount then refer to the kept
// frames. When frames were left out, references got from staticMetadata before are no longer
// valid, as that record is dropped.
std::vector<std::uint64_t> MxfReader::keepWholeFrames() {
    m_impl->ensureOpenStatus();
    if (m_impl->recoveryNeeded)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "MxfReader: the frames of "
                                                   << m_impl->file.filepath()
                                                   << " are checked once it is recovered");
    return m_impl->keepWholeFrames();
}

std::uint64_t MxfReader::readImageDataSize(std::uint64_t frame) const {
    m_impl->ensureOpenStatus();
    return m_impl->getImageDataSize(m_impl->fileFrame(frame));
}

void MxfReader::readImageData(std::uint64_t frame, span<std::uint8_t> data) const {
    m_impl->ensureOpenStatus();
    m_impl->readImageData(m_impl->fileFrame(frame), data);
}

void MxfReader::readImageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) const {
    m_impl->ensureOpenStatus();
    m_impl->readImageDataPart(m_impl->fileFrame(frame), offset, data);
}

// Tells where the picture lies instead of reading it, so that the caller can fetch it through the
// descriptor. The span is checked against the file's size because no read follows here that would
// notice.
FileRange MxfReader::imageDataRange(std::uint64_t frame) const {
    m_impl->ensureOpenStatus();
    FileRange range;
    range.length = m_impl->imageSpan(m_impl->fileFrame(frame), range.offset);
    m_impl->checkInFile(range.offset, range.length, "zorvmxf_get_video_frame_span");
    range.fd = m_impl->file.descriptor();
    return range;
}

std::uint32_t MxfReader::audioTrackCount() const {
    m_impl->ensureOpenStatus();
    return m_impl->trackCount;
}

std::vector<std::int64_t> MxfReader::readAudioDataSizes(std::uint64_t frame) const {
    m_impl->ensureOpenStatus();
    std::vector<std::int64_t> sizes;
    for (std::uint32_t t = 0; t < m_impl->trackCount; ++t)
        sizes.push_back(static_cast<std::int64_t>(m_impl->getAudioDataSize(m_impl->fileFrame(frame), t)));
    return sizes;
}

std::uint64_t MxfReader::readAudioDataSize(std::uint64_t frame, std::uint32_t track) const {
    m_impl->ensureOpenStatus();
    return m_impl->getAudioDataSize(m_impl->fileFrame(frame), track);
}

// Checks the number of buffers before reading. Each track is read by itself, so a stream of 2
// interleaved channels is read from the file twice; readFrame takes all tracks from one package
// read.
void MxfReader::readAudioData(std::uint64_t frame, span<span<std::uint8_t>> tracks) const {
    m_impl->ensureOpenStatus();
    if (tracks.size() != m_impl->trackCount)
        QORLIB_THROW(ErrorCode::MXF_ERROR, "MxfReader: audio data buffer size "
                                               << tracks.size() << " does not match tracks count "
                                               << m_impl->trackCount);
    for (std::uint32_t t = 0; t < m_impl->trackCount; ++t)
        m_impl->readAudioData(m_impl->fileFrame(frame), t, tracks[t]);
}

void MxfReader::readAudioData(std::uint64_t frame, std::uint32_t track, span<std::uint8_t> data) const {
    m_impl->ensureOpenStatus();
    m_impl->readAudioData(m_impl->fileFrame(frame), track, data);
}

// Returns a reference into the cache: what a caller changes there is seen by later calls, until
// keepWholeFrames drops the record and the next call builds a new one.
StaticMetadata& MxfReader::staticMetadata() {
    m_impl->ensureOpenStatus();
    if (!m_impl->staticMetadata)
        m_impl->readStaticMetadata();
    return *m_impl->staticMetadata;
}

// Counts the frames handed out: fewer than the file's once keepWholeFrames has left some out, and
// 0 while a freshly opened clip still needs recovery.
std::uint64_t MxfReader::frameCount() const {
    m_impl->ensureOpenStatus();
    return m_impl->frames;
}

Recording::Timecode MxfReader::readTimecode(std::uint64_t frame) const {
    return m_impl->readTimecode(frame);
}

// Reads a frame's metadata without its picture where it can, while readFrame takes it from the
// full package. The file is asked by inFile, but the record and the timecode carry the caller's
// number: with file frame 3 left out, frame 3 reads file frame 4 and gets the timecode of start +
// 3.
void MxfReader::readDynamicRdd55Metadata(std::uint64_t frame, DynamicMetadata& out) const {
    m_impl->ensureOpenStatus();
    const std::uint64_t inFile = m_impl->fileFrame(frame);
    out = DynamicMxfConverter::toDynamicMetadata(m_impl->readDynamicMetadata(inFile), frame);
    out.ptpTimestamp = m_impl->readPtpTimestamp(inFile);
    out.timecode = m_impl->readTimecode(frame);
}

void MxfReader::readFrame(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                          DynamicMetadata& out) {
    m_impl->ensureOpenStatus();
    // Needed for bytesPerSample, which readFrameData uses to size the sound of streams with one
    // channel.
    if (!m_impl->staticMetadata)
        m_impl->readStaticMetadata();
    auto state = zeroed<zorvmxf_camera_system_state_t>();
    std::optional<Recording::PtpTimestamp> ptp;
    m_impl->readFrameData(m_impl->fileFrame(frame), image, audio, state, ptp);
    out = DynamicMxfConverter::toDynamicMetadata(state, frame);
    out.ptpTimestamp = ptp;
    out.timecode = m_impl->readTimecode(frame);
}

ImageEssenceType MxfReader::imageEssenceType() const {
    // pictureType is the library's number as readCounts got it; before a recovery it is still 0
    // and gives Unknown.
    switch (m_impl->pictureType) {
    case 1:
        return ImageEssenceType::ZorvRaw;
    case 2:
        return ImageEssenceType::ZorvRawHde;
    case 5:
        return ImageEssenceType::ProRes;
    case 7:
        return ImageEssenceType::ZorvCoreCbe;
    case 8:
        return ImageEssenceType::ZorvCoreVbe;
    default:
        return ImageEssenceType::Unknown;
    }
}

AudioEssenceType MxfReader::audioEssenceType() const {
    // Having no tracks is decided first, so soundType matters only when there is sound.
    if (m_impl->trackCount == 0)
        return AudioEssenceType::None;
    return m_impl->soundType == 4 ? AudioEssenceType::Pcm : AudioEssenceType::Unknown;
}

std::string_view MxfReader::path() const {
    return m_impl->file.filepath();
}

MxfUnreadTracks MxfReader::unreadTracks() const {
    m_impl->ensureOpenStatus();
    zorvmxf_unread_tracks_t unread{};
    checkCall(zorvmxf_unread_tracks_get(m_impl->h(), &unread), "zorvmxf_unread_tracks_get");
    // Filled by position, so the order here must match that of MxfUnreadTracks.
    return {unread.picture, unread.sound, unread.data, unread.other};
}

} // namespace QorLib::Input
