// The MXF clip writer: builder set-up from the static metadata, one content package per frame, finalisation.
#include "Output/MxfWriter.h"

#include "Logger.h"
#include "Metadata/Converter/DescriptiveMxfConverter.h"
#include "Metadata/Converter/DynamicMxfConverter.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "Metadata/Converter/StaticMxfConverter.h"
#include "Metadata/MetadataUtils.h"
#include "Mxf/MxfBuilder.h"
#include "Mxf/MxfMediaMemory.h"
#include "Output/FileWriter.h"
#include "Result.h"
#include "ScopeGuard.h"
#include "Utils/MxfInitializer.h"

#include "zorvmxf/zorvmxf.h"

#include <sys/mman.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace QorLib::Output {

namespace {

// The data stream of the per-frame camera state is named by this scheme; the host is the project's own.
constexpr const char* kCameraSystemStateSchemeUri =
    "http://metadata.kestrelbay.org/schemes/camera_system_state/1.0";

constexpr std::uint64_t kNoFrameYet = std::numeric_limits<std::uint64_t>::max();

void uuidCallback(std::uint8_t out[16], void*) {
    uuid_generate_time(out);
}

// Bits of one frame that the library's size estimate of variable-size essence starts from.
std::uint64_t bitsPerFrame(Clip::VideoCodec codec) {
    switch (codec) {
    case Clip::VideoCodec::ProRes422:
        return 4893352;
    case Clip::VideoCodec::ProRes422HQ:
        return 7340032;
    case Clip::VideoCodec::ProRes422LT:
        return 3407872;
    case Clip::VideoCodec::ProRes422Proxy:
        return 1514608;
    case Clip::VideoCodec::ProRes4444:
        return 11010048;
    case Clip::VideoCodec::ProRes4444XQ:
        return 16515072;
    case Clip::VideoCodec::ZorvcoreVbeStandard:
        return 12026880;
    default:
        return 0xFFFFFFF8u;
    }
}

// The picture part of a variable-size package ends on a 4096-byte boundary with room for a 20-byte fill item.
std::uint64_t alignedPicturePart(std::uint64_t length) {
    if (length % 4096 == 0)
        return length;
    return (length + 4115) / 4096 * 4096;
}

// The file's own error of the last write that failed on this thread (a full disk), which the MXF layer
// reports only as a failed write.
thread_local std::string tFailedWrite;

[[noreturn]] void throwMxfStep(std::string_view step, std::int32_t code, const char* file, int line) {
    std::string message = "Error in mxf " + std::string(step) + ": " + zorvmxf_strerror(code);
    if (code == ZORVMXF_ERR_WRITE && !tFailedWrite.empty())
        message += ": " + std::exchange(tFailedWrite, {});
    throw ErrorValue(Result(ErrorCode::UNKNOWN_ERROR, message, file, line));
}

#define MXF_STEP(step, call)                                                                                 \
    do {                                                                                                     \
        const std::int32_t mxfStepCode_ = (call);                                                            \
        if (mxfStepCode_ != 0)                                                                               \
            throwMxfStep((step), mxfStepCode_, __FILE__, __LINE__);                                          \
    } while (false)

std::string currentTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return stdTmToString(utc);
}

std::string freshUlText() {
    std::uint8_t uid[16];
    uuid_generate_time(uid);
    return toUlString(uid);
}

Mxf::NativeIdentification defaultIdentification() {
    Mxf::NativeIdentification id;
    id.companyName = "ZORV";
    id.productName = "QorLib";
    id.versionString = "0.5.8";
    id.productUid = "5d2ab870.e64f1c93.07a5de21.c8b3f906";
    return id;
}

bool sameTool(const zorvmxf_identification_t& a, const zorvmxf_identification_t& b) {
    return zorvmxf_utf16_strcmp(&a.company_name, &b.company_name) == ZORVMXF_OK &&
           zorvmxf_utf16_strcmp(&a.product_name, &b.product_name) == ZORVMXF_OK &&
           zorvmxf_utf16_strcmp(&a.version_string, &b.version_string) == ZORVMXF_OK &&
           std::memcmp(a.product_uid, b.product_uid, sizeof a.product_uid) == 0;
}

// Runs of zero pages at least this long in what the library writes go to the file as allocated zeros: the
// partitions end in fills of megabytes that would otherwise be made in memory and copied into the page cache.
constexpr std::size_t kZeroRunBytes = std::size_t{1} << 20;
constexpr std::size_t kPageBytes = 4096;

bool zeroPage(const char* page) {
    static const char zeros[kPageBytes]{};
    return std::memcmp(page, zeros, kPageBytes) == 0;
}

// `bytes` written at the file's position `at`, with each run of zero pages (pages of the file) of at least
// kZeroRunBytes left to the file system to allocate.
void writeSparingZeros(FileWriter& file, span<const char> bytes, std::uint64_t at) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t written = 0;
    std::size_t page = static_cast<std::size_t>((kPageBytes - at % kPageBytes) % kPageBytes);
    while (file.good() && page + kZeroRunBytes <= size) {
        if (!zeroPage(data + page)) {
            page += kPageBytes;
            continue;
        }
        std::size_t end = page + kPageBytes;
        while (end + kPageBytes <= size && zeroPage(data + end))
            end += kPageBytes;
        if (end - page >= kZeroRunBytes) {
            file.write({data + written, page - written});
            if (file.good())
                file.writeZeros(end - page);
            written = end;
        }
        page = end;
    }
    if (file.good())
        file.write({data + written, size - written});
}

// Runs the conversion of one item of the clip's metadata; a failure is raised again (with its code) naming
// the item, so that the user learns which of the clip's values cannot be written.
template <typename Convert> void convertNamed(std::string_view item, Convert convert) {
    try {
        convert();
    } catch (const ErrorValue& e) {
        QORLIB_THROW(e.errorCode(), item << ": " << e.msg());
    }
}

// Each sound descriptor goes into the file as the clip has it, and the first one's rate and sample size lay
// out the sound of every package: a rate that is no rate, or samples wider than the blocks that hold them,
// would give a file whose sound no reader can take apart (this library reads such a clip's sound at the
// wrong width, or as none at all).
void checkSoundDescriptor(std::size_t channel, const zorvmxf_aes3_sound_essence_descriptor_t& sound) {
    if (sound.sample_rate.num <= 0 || sound.sample_rate.den == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "The sample rate " << sound.sample_rate.num << "/" << sound.sample_rate.den
                                        << " of sound channel " << channel + 1 << " is not a rate.");
    if (sound.block_align != 0 && sound.quantization_bits > 8u * sound.block_align)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Sound channel " << channel + 1 << " has samples of "
                                                                << sound.quantization_bits
                                                                << " bits, more than its blocks of "
                                                                << sound.block_align << " bytes hold.");
}

// The picture's stored size, as its descriptor gives it; with the depth of the raw coding it makes the size
// of every raw picture.
std::string storedSizeText(const zorvmxf_picture_essence_descriptor_t& picture) {
    return "stored size " + std::to_string(picture.stored_width) + " x " +
           std::to_string(picture.stored_height);
}

// A frame's picture: bytes in memory, or a run of a file when `range` is set.
struct Picture {
    span<const std::uint8_t> bytes;
    const FileRange* range = nullptr;

    std::uint64_t size() const { return range ? range->length : bytes.size(); }
    bool empty() const { return size() == 0; }
};

} // namespace

class MxfWriter::Impl {
public:
    Impl(std::string_view path, bool checkingOnly) : m_path(path), m_checkingOnly(checkingOnly) {}

    ~Impl() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        try {
            closeUnlocked();
        } catch (const std::exception& e) {
            QORLIB_LOG(LogLevel::Warning, "Error while closing mxf file: " << e.what());
        }
    }

    void open(const StaticMetadata& metadata) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (openUnlocked())
            QORLIB_THROW(ErrorCode::INVALID_STATE, "MxfWriter is already open");
        // Refused before the file exists: a clip with more sound than the file takes is not written at all
        // rather than written without some of its channels. A limit of this writer, not a fault of the clip.
        if (metadata.audio && metadata.audio->audioChannels > ZORVMXF_MAX_WRITTEN_SOUND_STREAMS)
            QORLIB_THROW(ErrorCode::OPERATION_NOT_SUPPORTED,
                         "MxfWriter: the clip has "
                             << metadata.audio->audioChannels
                             << " sound channels, but an MXF file written here holds at "
                                "most "
                             << ZORVMXF_MAX_WRITTEN_SOUND_STREAMS << "; nothing was written.");
        if (!m_checkingOnly) {
            m_file.open(m_path);
            if (!m_file.good())
                QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't open mxf file for writing: " << m_path);
        }
        createMxfFile(metadata);
        m_staticMetadata = &metadata;
    }

    bool isOpen() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return openUnlocked();
    }

    void push(std::uint64_t frame, const Picture& picture, span<const span<const std::uint8_t>> audio,
              const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata);

    void close() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        closeUnlocked();
    }

    void setPath(std::string_view path) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_path = std::string(path);
    }

    std::string_view path() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_path;
    }

    void enablePtpTimestamp(bool enable) { m_ptp = enable; }

    static std::int64_t mxfFileWriteCallback(zorvmxf_media_buffer_t* buffer, std::uint64_t start,
                                             zorvmxf_fileoffset_t position, std::uint64_t length, void* user,
                                             void* token);

private:
    void createMxfFile(const StaticMetadata& metadata);
    void configureIdentification(zorvmxf_builder_t* builder, const StaticMetadata& metadata);
    void configureAudioLayout(const StaticMetadata& metadata);
    void configureDataTrack(zorvmxf_builder_t* builder, const zorvmxf_rational& editRate);
    void configureEssenceSize(zorvmxf_builder_t* builder, const StaticMetadata& metadata,
                              const zorvmxf_rational& editRate);
    void checkPackageFits(const zorvmxf_cp_data_t& package, std::uint64_t total, const Picture& picture,
                          span<const span<const std::uint8_t>> audio) const;
    void writePackage(std::uint64_t offset, std::uint64_t length, std::uint64_t pictureAt,
                      const Picture& picture);
    // Callers hold m_mutex: open's failure path and the destructor come through here as well.
    void closeUnlocked();
    // A writer that writes nothing is open while its library file is.
    bool openUnlocked() const { return m_checkingOnly ? m_mxf != nullptr : m_file.isOpen(); }

    // First member, so the library outlives everything below that may still hold its handles.
    MxfInitializer m_guard;
    std::string m_path;
    const bool m_checkingOnly;
    FileWriter m_file;
    mutable std::mutex m_mutex;
    const StaticMetadata* m_staticMetadata = nullptr;
    zorvmxf_file_t* m_mxf = nullptr;
    zorvmxf_cp_sizes_t m_sizes{};
    // Package memory straight from the system: zero without being written, so that the pages the package
    // leaves alone (the picture's place: the picture goes to the file from elsewhere) are never faulted in.
    struct PagesRelease {
        std::size_t size;
        void operator()(std::uint8_t* data) const {
            if (data)
                ::munmap(data, size);
        }
    };
    std::unique_ptr<std::uint8_t, PagesRelease> m_buffer;
    std::uint32_t m_bufferCapacity = 0;
    std::uint64_t m_lastFrame = kNoFrameYet;
    std::uint32_t m_sampleWidth = 0;
    std::uint32_t m_channelCount = 0;
    ImageEssenceType m_essenceType = ImageEssenceType::None;
    std::string m_storedSize;
    std::atomic<bool> m_ptp = false;
};

void MxfWriter::Impl::createMxfFile(const StaticMetadata& metadata) {
    m_essenceType = imageEssenceType(metadata.clipInfo.videoCodec);
    // A failed set-up still leaves a closed file behind (finalised when the library file exists).
    ScopeGuard closeOnFailure([this] { closeUnlocked(); });
    // A clip without a creation time gets none (the all-zero time stamp), not the time of this writing.
    std::uint8_t creation[ZORVMXF_TIMESTAMP_SIZE]{};
    convertNamed("The clip's creation date",
                 [&] { stringToZorvmxfTimeStamp(creation, metadata.clipInfo.clipCreationTime); });
    MxfBuilder builder(zorvmxf_builder_create());
    if (!builder)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't create mxf builder");

    zorvmxf_callbacks_t callbacks{};
    callbacks.write = &Impl::mxfFileWriteCallback;
    callbacks.uuid = uuidCallback;
    callbacks.user_data = this;
    useLargeBufferMemory(callbacks);
    MXF_STEP("callbacks", zorvmxfb_callbacks(builder.get(), callbacks));

    // ProRes aligns the picture payload itself rather than its key; pure linear writing is never asked for.
    const std::uint32_t flags = m_essenceType == ImageEssenceType::ProRes
                                    ? 0x04u | ZORVMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV
                                    : 0x04u;
    const zorvmxf_constraints_t constraints{512, 4096, flags, 0, 1, 1};
    MXF_STEP("constraints alignments", zorvmxfb_constraints_alignments_set(builder.get(), &constraints));
    MXF_STEP("file layout", zorvmxfb_file_layout(builder.get(), 5));

    configureIdentification(builder.get(), metadata);
    MXF_STEP("metadata variants", zorvmxfb_metadata_variants_set(builder.get(), 3, 3));

    MxfEssenceDescriptors descriptors;
    StaticMxfConverter::toMxfEssenceDescriptors(metadata, descriptors);
    zorvmxf_picture_essence_descriptor_t& picture = descriptors.pictureEssenceDescriptor;
    // Field and image offsets of a source file do not describe what this writer lays out.
    picture.stored_f2_offset_present = 0;
    picture.display_f2_offset_present = 0;
    picture.image_start_offset_present = 0;
    picture.image_end_offset_present = 0;
    m_storedSize = storedSizeText(picture);
    for (std::size_t i = 0; i < descriptors.soundEssenceDescriptors.size(); ++i)
        checkSoundDescriptor(i, descriptors.soundEssenceDescriptors[i]);
    const zorvmxf_rational editRate = descriptors.timecodeDescriptor.rate;
    // A zero rate would divide by zero in the size estimate and in the library's index arithmetic.
    if (editRate.num <= 0 || editRate.den == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Invalid frame rate '" << metadata.projectRate.timebase << "' for mxf output");
    // A clip that did not come from an MXF file has no timecode base; 0 there makes readers divide by zero.
    auto& timecode = descriptors.timecodeDescriptor;
    if (timecode.rounded_timecode_base == 0)
        timecode.rounded_timecode_base =
            (static_cast<std::uint32_t>(editRate.num) + editRate.den - 1) / editRate.den;
    MXF_STEP("picture essence descriptor", zorvmxfb_picture_essence_descriptor_set(builder.get(), &picture));

    const auto soundCount = static_cast<std::uint32_t>(descriptors.soundEssenceDescriptors.size());
    if (soundCount != 0) {
        MXF_STEP("setting number of audio streams",
                 zorvmxfb_number_of_audio_streams_set(builder.get(), soundCount, soundCount));
        for (std::uint32_t i = 0; i < soundCount; ++i)
            MXF_STEP("sound essence descriptor",
                     zorvmxfb_aes3_sound_essence_descriptor_set(builder.get(), i,
                                                                &descriptors.soundEssenceDescriptors[i]));
    }
    configureAudioLayout(metadata);
    MXF_STEP("timecode descriptor",
             zorvmxfb_timecode_descriptor_set(builder.get(), &descriptors.timecodeDescriptor));

    const auto descriptiveSets = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(metadata);
    MXF_STEP("descriptive metadata", zorvmxfb_descriptive_metadata_set(builder.get(), descriptiveSets.get()));
    if (m_ptp)
        MXF_STEP("ptp timestamp", zorvmxfb_ptp_timestamp_set_flag(builder.get(), 1));
    configureDataTrack(builder.get(), editRate);
    configureEssenceSize(builder.get(), metadata, editRate);
    // The picture's size is the first of what the library lays out here (of raw pictures it follows from the
    // stored size): the step names it.
    MXF_STEP("trigger essence configuration done for pictures of " + m_storedSize,
             zorvmxfb_essence_configuration_done_trigger(builder.get()));

    std::uint8_t umid[ZORVMXF_UMID_SIZE]{};
    zorvmxf_fill_umid_smpte_header(umid);
    uuid_generate_time(umid + 16);
    std::int32_t created = 0;
    m_mxf = zorvmxf_file_create(builder.get(), umid, &created);
    if (created != 0)
        throwMxfStep("Couldn't create mxf file", created, __FILE__, __LINE__);
    if (!m_mxf)
        throwMxfStep("Couldn't create mxf file", ZORVMXF_ERR_INTERNAL, __FILE__, __LINE__);

    MXF_STEP("cp sizes", zorvmxf_cp_sizes(m_mxf, &m_sizes));
    MXF_STEP("creation time", zorvmxf_creation_time(m_mxf, creation));
    MXF_STEP("start clip",
             zorvmxf_start_clip(m_mxf, static_cast<std::uint64_t>(metadata.clipInfo.clipStartFrameNumber)));
    closeOnFailure.dismiss();
}

void MxfWriter::Impl::configureIdentification(zorvmxf_builder_t* builder, const StaticMetadata& metadata) {
    const auto& generic = metadata.mxfMetadata;
    Mxf::NativeIdentification own =
        generic && generic->writerIdentification ? *generic->writerIdentification : defaultIdentification();
    own.thisGenerationUid = freshUlText();
    own.modificationDate = currentTimeText();
    const zorvmxf_identification_t ownRecord = StaticMxfConverter::toZorvmxfIdentification(own);
    MXF_STEP("id set", zorvmxfb_identification_set_set(builder, &ownRecord));
    if (!generic)
        return;

    zorvmxf_identification_list_t history{};
    StaticMxfConverter::toIdentificationList(metadata, history);
    // A clip this tool wrote before already ends with our own entry: writing it again would repeat it.
    if (history.count != 0 && sameTool(history.identification[history.count - 1], ownRecord))
        --history.count;
    if (history.count != 0)
        MXF_STEP("id list set", zorvmxfb_adopt_identification_list(builder, &history));
}

void MxfWriter::Impl::configureAudioLayout(const StaticMetadata& metadata) {
    m_channelCount = 0;
    m_sampleWidth = 0;
    if (!metadata.audio)
        return;
    m_channelCount = static_cast<std::uint32_t>(metadata.audio->audioChannels);
    // Whole bytes per sample, as the sound descriptor's block alignment says: 20-bit samples take 3. A depth
    // below 8 bits (0 or 7) fills no whole byte: no sound sample has it, so it counts as missing.
    const std::int64_t bits = metadata.audio->audioBitDepth;
    m_sampleWidth = bits >= 8 ? static_cast<std::uint32_t>((bits + 7) / 8) : 0;
    if (m_channelCount != 0 && m_sampleWidth == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "missing audioBitDepth");
    if (m_channelCount == 0 && m_sampleWidth != 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "invalid audioBitDepth");
}

void MxfWriter::Impl::configureDataTrack(zorvmxf_builder_t* builder, const zorvmxf_rational& editRate) {
    zorvmxf_data_essence_descriptor_t data{};
    std::memcpy(data.descriptor_ul, zorvmxf_key_supplemental_data_essence_descriptor.ul, ZORVMXF_UL_SIZE);
    data.linked_track_id = 0;
    data.sample_rate = editRate;
    std::memcpy(data.subdescriptor.subdescriptor_ul, zorvmxf_key_data_stream_subdescriptor.ul,
                ZORVMXF_UL_SIZE);
    MXF_STEP("converting dynamic metadata data stream scheme uri",
             zorvmxf_cstr_ascii_to_utf16(kCameraSystemStateSchemeUri, &data.subdescriptor.scheme_uri));
    uuid_generate_time(data.subdescriptor.linked_data_stream_id);
    MXF_STEP("data essence descriptor", zorvmxfb_data_essence_descriptor_set(builder, 0, &data));
}

void MxfWriter::Impl::configureEssenceSize(zorvmxf_builder_t* builder, const StaticMetadata& metadata,
                                           const zorvmxf_rational& editRate) {
    const Clip::VideoCodec codec = metadata.clipInfo.videoCodec;
    if (isVbeEssence(codec)) {
        const std::uint32_t fps = static_cast<std::uint32_t>(editRate.num) / editRate.den;
        MXF_STEP("vbe data", zorvmxfb_vbe_data_set(builder, bitsPerFrame(codec) * fps, 0));
    } else if (codec == Clip::VideoCodec::ZorvcoreCbeStandard) {
        if (!metadata.application.cbeImageSize)
            QORLIB_THROW(ErrorCode::MXF_ERROR, "Image size for ZORVCORE CBE image unknown!");
        MXF_STEP("cbe image size",
                 zorvmxfb_cbe_image_size_set(builder,
                                             static_cast<std::uint64_t>(*metadata.application.cbeImageSize)));
    }
    // Uncompressed ZORVRAW: the library derives the constant size from the picture descriptor.
}

void MxfWriter::Impl::push(std::uint64_t frame, const Picture& picture,
                           span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
                           const StaticMetadata& staticMetadata) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!openUnlocked())
        QORLIB_THROW(ErrorCode::INVALID_STATE, "MxfWriter is not open");
    if (&staticMetadata != m_staticMetadata)
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Static metadata must not change during clip");
    if (frame != m_lastFrame + 1)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "MxfWriter::push: frameNr must be consecutive, given "
                                                      << frame << " after " << m_lastFrame);
    if (audio.size() != m_channelCount)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Wrong amount of audio channels.");
    // Checked before anything reaches the library, so a refused frame leaves no trace in the file.
    const std::uint64_t channelBytes = audio.empty() ? 0 : audio[0].size();
    for (const auto& channel : audio)
        if (channel.size() != channelBytes || (m_sampleWidth != 0 && channelBytes % m_sampleWidth != 0))
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "MxfWriter::push: audio channels of frame "
                                                       << frame
                                                       << " must be of equal length in whole samples of "
                                                       << m_sampleWidth << " bytes");
    const zorvmxf_camera_system_state_t state = DynamicMxfConverter::toCameraSystemState(dynamicMetadata);

    MXF_STEP("frame metadata", zorvmxf_put_frame_metadata(m_mxf, &state));
    MXF_STEP("cp sizes", zorvmxf_cp_sizes(m_mxf, &m_sizes));
    std::uint64_t total = m_sizes.cp_length;
    if (total == 0)
        total = std::uint64_t{m_sizes.data_length} + m_sizes.sound_length +
                alignedPicturePart(std::uint64_t{m_sizes.system_length} + picture.size() + m_sizes.video_hdr);
    else if (picture.size() != m_sizes.picture_length)
        // Constant-size packages have room for exactly one picture size; anything else would overrun or
        // leave stale bytes behind.
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "MxfWriter::push: picture of frame "
                         << frame << " has " << picture.size() << " bytes, the clip's "
                         << m_sizes.picture_length
                         << (m_essenceType == ImageEssenceType::ZorvRaw
                                 ? " (its picture descriptor's " + m_storedSize + ")"
                                 : std::string()));
    if (total > std::numeric_limits<std::uint32_t>::max())
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "MxfWriter::push: content package of frame " << frame << " too large");
    if (m_bufferCapacity < total) {
        // Fresh pages are zero: bytes the library leaves alone between the items carry nothing old.
        m_buffer.reset();
        void* pages = ::mmap(nullptr, static_cast<std::size_t>(total), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        m_buffer = {static_cast<std::uint8_t*>(pages), PagesRelease{static_cast<std::size_t>(total)}};
        m_bufferCapacity = static_cast<std::uint32_t>(total);
    }

    zorvmxf_cp_data_t package{};
    package.cp.data = m_buffer.get();
    package.picture_size = static_cast<std::uint32_t>(picture.size());
    const std::uint32_t samplesPerChannel =
        m_sampleWidth == 0 ? 0 : static_cast<std::uint32_t>(channelBytes / m_sampleWidth);
    if (dynamicMetadata.ptpTimestamp)
        MXF_STEP("adding ptp timestamp",
                 zorvmxf_put_ptp_timestamp(
                     m_mxf, static_cast<std::uint32_t>(dynamicMetadata.ptpTimestamp->seconds),
                     static_cast<std::uint32_t>(dynamicMetadata.ptpTimestamp->nanoSeconds)));
    MXF_STEP("adding cp structures", zorvmxf_add_cp_structures(m_mxf, &package, samplesPerChannel));
    if (package.total_length != total)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "zorvmxf lib deviates in total length");
    checkPackageFits(package, total, picture, audio);

    for (std::size_t i = 0; i < audio.size(); ++i)
        if (!audio[i].empty())
            std::memcpy(package.sound.data + m_sizes.sound_header_length + i * m_sizes.sound_slot_length,
                        audio[i].data(), audio[i].size());

    std::uint64_t offset = 0;
    MXF_STEP("adding frame", zorvmxf_add_frame(m_mxf, &package, &offset, nullptr));
    // The picture goes to the file from the caller's memory, between the package bytes in front of and behind
    // it: the largest part of every frame is never copied in user space.
    const std::uint64_t pictureAt =
        picture.empty()
            ? total
            : static_cast<std::uint64_t>(package.picture.data + m_sizes.video_hdr - m_buffer.get());
    if (!m_checkingOnly)
        writePackage(offset, total, pictureAt, picture);
    m_lastFrame = frame;
}

// The library lays out the package from the counts it was given; the copies below must land inside it.
void MxfWriter::Impl::checkPackageFits(const zorvmxf_cp_data_t& package, std::uint64_t total,
                                       const Picture& picture,
                                       span<const span<const std::uint8_t>> audio) const {
    const std::uint8_t* begin = m_buffer.get();
    const std::uint8_t* end = begin + total;
    const auto fits = [&](const std::uint8_t* at, std::uint64_t length) {
        return at >= begin && at <= end && length <= static_cast<std::uint64_t>(end - at);
    };
    bool ok = picture.empty() ||
              (package.picture.data && fits(package.picture.data + m_sizes.video_hdr, picture.size()));
    for (std::size_t i = 0; ok && i < audio.size(); ++i) {
        const std::uint64_t slot = m_sizes.sound_slot_length;
        ok = package.sound.data && audio[i].size() + m_sizes.sound_header_length <= slot &&
             fits(package.sound.data + m_sizes.sound_header_length + i * slot, audio[i].size());
    }
    if (!ok)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "MxfWriter::push: frame does not fit the clip's content package");
}

void MxfWriter::Impl::writePackage(std::uint64_t offset, std::uint64_t length, std::uint64_t pictureAt,
                                   const Picture& picture) {
    const char* package = reinterpret_cast<const char*>(m_buffer.get());
    const std::uint64_t behind = pictureAt + picture.size();
    const span<const char> front(package, static_cast<std::size_t>(pictureAt));
    const span<const char> back(package + behind, static_cast<std::size_t>(length - behind));
    m_file.seekp(static_cast<std::int64_t>(offset), SeekDir::Begin);
    if (!picture.range) {
        const span<const char> parts[] = {
            front, {reinterpret_cast<const char*>(picture.bytes.data()), picture.bytes.size()}, back};
        if (m_file.good())
            m_file.writeParts(span<const span<const char>>(parts, 3));
    } else {
        if (m_file.good())
            m_file.writeParts(span<const span<const char>>(&front, 1));
        if (m_file.good() && !picture.empty())
            m_file.copyRange(*picture.range);
        if (m_file.good())
            m_file.writeParts(span<const span<const char>>(&back, 1));
    }
    if (!m_file.good())
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "Error writing a content package to disk: " << m_file.lastError().msg());
}

void MxfWriter::Impl::closeUnlocked() {
    std::int32_t code = 0;
    if (m_mxf) {
        code = zorvmxf_finalize_clip(m_mxf, nullptr);
        zorvmxf_close(m_mxf);
        m_mxf = nullptr;
    }
    if (m_file.isOpen())
        m_file.close();
    if (code != 0)
        throwMxfStep("Error finalizing mxf clip", code, __FILE__, __LINE__);
    if (!m_file.good())
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Error while closing mxf file: " << m_path);
}

std::int64_t MxfWriter::Impl::mxfFileWriteCallback(zorvmxf_media_buffer_t* buffer, std::uint64_t start,
                                                   zorvmxf_fileoffset_t position, std::uint64_t length,
                                                   void* user, void* token) {
    auto* self = static_cast<Impl*>(user);
    // The text of an earlier failure that no error took up must not name this write's.
    tFailedWrite.clear();
    if (self->m_checkingOnly) {
        if (token)
            zorvmxf_notify_write_done(self->m_mxf, token);
        return static_cast<std::int64_t>(length);
    }
    self->m_file.seekp(position.offset, position.from_end ? SeekDir::End : SeekDir::Begin);
    if (!self->m_file.good())
        return -1;
    const std::int64_t at = self->m_file.tellp();
    if (at < 0)
        return -1;
    writeSparingZeros(self->m_file,
                      {reinterpret_cast<const char*>(buffer->data + start), static_cast<std::size_t>(length)},
                      static_cast<std::uint64_t>(at));
    if (!self->m_file.good()) {
        tFailedWrite = self->m_file.lastError().msg();
        return -1;
    }
    if (token)
        zorvmxf_notify_write_done(self->m_mxf, token);
    return static_cast<std::int64_t>(length);
}

MxfWriter::MxfWriter(std::string_view path) : m_impl(std::make_unique<Impl>(path, false)) {}

MxfWriter::MxfWriter(CheckingOnly) : m_impl(std::make_unique<Impl>(std::string_view(), true)) {}

std::unique_ptr<MxfWriter> MxfWriter::checkingOnly() {
    return std::unique_ptr<MxfWriter>(new MxfWriter(CheckingOnly{}));
}

MxfWriter::~MxfWriter() = default;

void MxfWriter::open(const StaticMetadata& metadata) {
    m_impl->open(metadata);
}

bool MxfWriter::isOpen() const {
    return m_impl->isOpen();
}

void MxfWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                     span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
                     const StaticMetadata& staticMetadata) {
    Picture picture;
    if (image)
        picture.bytes = std::as_const(*image).span();
    m_impl->push(frame, picture, audio, dynamicMetadata, staticMetadata);
}

bool MxfWriter::pushFromFile(std::uint64_t frame, const FileRange& image,
                             span<const span<const std::uint8_t>> audio,
                             const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata) {
    Picture picture;
    picture.range = &image;
    m_impl->push(frame, picture, audio, dynamicMetadata, staticMetadata);
    return true;
}

std::vector<PixelFormat> MxfWriter::supportedPixelFormats() const {
    return {};
}

Platform MxfWriter::platform() const {
    return Platform::Cpu;
}

bool MxfWriter::supportsSoftLetterbox() const {
    return false;
}

void MxfWriter::close() {
    m_impl->close();
}

void MxfWriter::setPath(std::string_view path) {
    m_impl->setPath(path);
}

std::string_view MxfWriter::path() const {
    return m_impl->path();
}

void MxfWriter::enablePtpTimestamp(bool enable) {
    m_impl->enablePtpTimestamp(enable);
}

} // namespace QorLib::Output
