// Clip source over a raw frame sequence: one .cvr/.cvx file per frame, plain or HDE-coded.
#include "Input/CvrSource.h"

#include "Input/FileReader.h"
#include "Logger.h"
#include "Metadata/Sdk/DynamicV3Converter.h"
#include "Metadata/Sdk/StaticV3Converter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

#include <ZorvImageSdk/Metadata/Structural/RawHeader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

namespace QorLib::Input {

namespace {

namespace fs = std::filesystem;
using ZorvRawMeta::ZorvFileHeaderV3;

// Serves a clip from frame files, opening the file anew for each frame read. Construction turns
// the path into a file pattern, finds its number range and settles on the first leading frame with
// a valid header. That header then supplies the static metadata and decides for the whole clip
// whether images are HDE-coded. Static metadata is cached on first request; per-frame metadata is
// cached only when the full list is asked for, and single-frame calls use that list once it
// exists.
constexpr std::uint64_t kHeaderSize = 4096;
// In an HDE frame these bytes sit between the file header and the coded image, which therefore
// begins at 4096 + 24 = 4120.
constexpr std::uint64_t kHdeHeaderSize = 24;
constexpr std::uint64_t kFramesTried = 5;
constexpr std::uint32_t kByteOrder = 0x78563412;
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kMinCameraType = 2;
constexpr std::uint32_t kMaxCameraType = 9;
constexpr std::uint32_t kUnsetSize = 0xFFFFFFFF;

// Byte positions counted from the start of the file header.
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kByteOrderOffset = 4;
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kVersionOffset = 12;
constexpr std::size_t kSdkFlagOffset = 28;
constexpr std::size_t kImageOffsetOffset = 68;
constexpr std::size_t kImageSizeOffset = 72;
constexpr std::size_t kContentInfoVersionOffset = 88;
constexpr std::size_t kLookOffsetOffset = 240;
constexpr std::size_t kLookSizeOffset = 244;
constexpr std::size_t kCameraTypeOffset = 356;

constexpr std::array<std::uint8_t, 4> kPlainMagic{'Z', 'O', 'R', 'V'};
constexpr std::array<std::uint8_t, 4> kHdeMagic{'C', 'D', 'X', 'A'};
constexpr std::array<std::uint8_t, 4> kHdeTag{'H', 'X', 'A', 'R'};

bool hasMagic(const ZorvFileHeaderV3& header, const std::array<std::uint8_t, 4>& magic) {
    const auto field = header.field(kMagicOffset, magic.size());
    return std::equal(magic.begin(), magic.end(), field.begin());
}

// The reader's last failure as text; empty when the reader saw none (a read that merely came up short).
std::string lastErrorText(const FileReader& reader) {
    // A Result converts to true on success, so the first branch is the case without an error.
    const Result error = reader.lastError();
    return error ? std::string() : std::string(error.msgText());
}

// A folder stands for the sequence of its first frame file, as an absolute pattern.
std::string patternOf(std::string_view path) {
    // With the error_code overload a path that does not exist, such as a pattern, counts as no
    // folder instead of throwing.
    std::error_code ec;
    if (!fs::is_directory(fs::path(std::string(path)), ec))
        return std::string(path);
    // Throws filesystem_error when the folder cannot be listed, which the constructor of Impl
    // translates. The listing order is unspecified, so in a folder with several sequences the file
    // system decides which one is taken.
    for (const auto& entry : fs::directory_iterator(fs::path(std::string(path)))) {
        const std::string name = entry.path().string();
        if (!isCvrFrameExt(getExtension(name)))
            continue;
        const auto [prefix, tail] = getSingleFrameFilePattern(name);
        return fs::absolute(fs::path(prefix + tail)).lexically_normal().string();
    }
    return std::string(path);
}

// Refuses files shorter than the header before anything is read from them: 4095 bytes fail, 4096
// pass.
FileReader openFrameFile(const std::string& filePath) {
    FileReader reader(filePath);
    if (!reader)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "CvrSource: failed to open " << filePath << " for reading: " << lastErrorText(reader));
    if (reader.size() < kHeaderSize)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "CvrSource: file " << filePath << " too small. Has "
                                                                   << reader.size()
                                                                   << " bytes, but needs at least 4K.");
    return reader;
}

// Leaves the reader just behind the header bytes, where readClipHeader goes on to read the HDE
// header.
void loadHeader(FileReader& reader, ZorvFileHeaderV3& header) {
    reader.read({reinterpret_cast<char*>(header.bytes.data()), header.bytes.size()});
    if (!reader.good() || reader.gcount() != header.bytes.size())
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "CvrSource: failed to read v3 header from "
                                                   << reader.filepath() << ": " << lastErrorText(reader));
}

// Metadata is read from any frame that is either kind of frame file.
void checkMagic(const ZorvFileHeaderV3& header, std::string_view filePath) {
    if (!hasMagic(header, kPlainMagic) && !hasMagic(header, kHdeMagic))
        QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                     "Invalid Header: missing ZORV_MAGIC or CODEX_HDE_MAGIC marker from " << filePath);
}

// Demands the plain marker, so an HDE header must have its marker rewritten before it comes here.
// Camera types 2 to 9 pass, both ends included, and the content info version must be at least 4.
void checkHeader(const ZorvFileHeaderV3& header, std::string_view filePath) {
    if (!hasMagic(header, kPlainMagic))
        QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                     "Invalid Header: missing ZORV_MAGIC marker from " << filePath);
    if (header.u32(kByteOrderOffset) != kByteOrder)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Invalid Header: unsupported ByteOrder from " << filePath);
    if (const std::uint32_t size = header.u32(kHeaderSizeOffset); size != kHeaderSize)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                     "Invalid Header: unexpected HeaderSize: " << size << " from " << filePath);
    if (const std::uint32_t version = header.u32(kVersionOffset); version != kVersion)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Invalid Header: unsupported VersionNumber "
                                                    << version << ", must be 3. From " << filePath);
    if (const std::uint32_t id = header.u32(kCameraTypeOffset); id < kMinCameraType || id > kMaxCameraType)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Invalid Header: invalid CameraTypeID "
                                                    << id << ", must be between " << kMinCameraType << " and "
                                                    << kMaxCameraType << ". From " << filePath);
    if (const std::uint32_t version = header.u32(kContentInfoVersionOffset); version <= 3)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "Unsupported imageContentInfo.Version '" << version << "'. From " << filePath);
}

} // namespace

// The pattern, range, header and coding are settled during construction; afterwards just the two
// caches change.
struct CvrSource::Impl {
    std::string inputPath;
    std::string pattern;
    // The file number of frame 0. Together with frameCount it leaves out the unreadable leading
    // frames once construction is done.
    std::uint64_t startNumber = 0;
    std::uint64_t frameCount = 0;
    // Zero means plain images. It is taken from the first readable frame and applied to every
    // frame of the clip.
    std::uint8_t hdeType = 0;
    // The header of frame 0, with an HDE marker already replaced by the plain one.
    ZorvFileHeaderV3 header;
    std::optional<StaticMetadata> staticCache;
    // Empty stands for not loaded yet.
    std::vector<DynamicMetadata> dynamicCache;

    Impl(std::string_view path, bool suppressSkipWarning) : inputPath(path) {
        // A folder that cannot be listed is a library error like every other failure of the source.
        try {
            pattern = patternOf(path);
            // Needs the resolved pattern, so a folder must have been replaced by its frame pattern
            // first.
            std::tie(startNumber, frameCount) = getFileSequenceRange(pattern);
        } catch (const fs::filesystem_error& e) {
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "CvrSource: cannot list the frames of " << inputPath << ": " << e.what());
        }
        findFirstReadableFrame(suppressSkipWarning);
    }

    std::string framePath(std::uint64_t frame) const {
        // Callers count frames from 0: with startNumber 1001, frame 4 is file number 1005.
        return getFullSequencePath(pattern, startNumber + frame);
    }

    // Damaged or unfinished leading frames are passed over; the clip starts at the first good one.
    void findFirstReadableFrame(bool suppressSkipWarning) {
        // A clip of 3 frames gets 3 tries, a clip of 100 gets 5. A range without frames cannot
        // make a source.
        const std::uint64_t tries = std::min(frameCount, kFramesTried);
        if (tries == 0)
            QORLIB_THROW(ErrorCode::INVALID_FORMAT, "CvrSource cannot be created for " << inputPath);
        std::uint64_t first = 0;
        for (;; ++first) {
            try {
                readClipHeader(first);
                break;
            } catch (...) {
                // With 5 tries, failures of frames 0 to 3 move on to the next frame; a failure of
                // frame 4 is logged and its own exception goes to the caller.
                if (first + 1 < tries)
                    continue;
                QORLIB_LOG(LogLevel::Error,
                           "First few frames of CVR/CVX clip '" << inputPath << "' could not be read.");
                throw;
            }
        }
        // Shifted after the loop, because framePath adds startNumber while frames are being tried.
        // If 100 frames start at 1001 and two are unreadable, the clip becomes 98 frames starting
        // at 1003, and file 1003 is frame 0.
        frameCount -= first;
        startNumber += first;
        if (first > 0 && !suppressSkipWarning)
            QORLIB_LOG(LogLevel::Warning, "First " << first << " frames of CVR/CVX clip '" << inputPath
                                                   << "' not readable. Starting clip from frame with counter "
                                                   << startNumber << ".");
    }

    // Works on local candidates and stores header and hdeType after the last check, so a rejected
    // frame leaves nothing behind for the next try.
    void readClipHeader(std::uint64_t frame) {
        FileReader reader = openFrameFile(framePath(frame));
        ZorvFileHeaderV3 candidate;
        loadHeader(reader, candidate);
        std::uint8_t candidateHdeType = 0;
        if (hasMagic(candidate, kHdeMagic)) {
            std::array<std::uint8_t, kHdeHeaderSize> hde{};
            reader.read({reinterpret_cast<char*>(hde.data()), hde.size()});
            if (!reader.good() || reader.gcount() != hde.size())
                QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "CvrSource: failed to read HDE header from "
                                                           << reader.filepath() << ": "
                                                           << lastErrorText(reader));
            if (!std::equal(kHdeTag.begin(), kHdeTag.end(), hde.begin())) {
                // Assembled for the message, with the first byte as the lowest: bytes 1, 0, 0, 0
                // are reported as 1.
                const std::uint32_t tag = std::uint32_t(hde[0]) | std::uint32_t(hde[1]) << 8 |
                                          std::uint32_t(hde[2]) << 16 | std::uint32_t(hde[3]) << 24;
                QORLIB_THROW(ErrorCode::INVALID_VALUE,
                             "CvrSource: invalid HDE header from " << reader.filepath() << ": " << tag);
            }
            // This class tests the value for zero or not; the value itself is passed on to the
            // static metadata conversion.
            candidateHdeType = hde[15];
            // The image SDK reads the kept header as a plain frame's, flagged as HDE-coded.
            candidate.setBytes(kMagicOffset, kPlainMagic);
            candidate.setU32(kSdkFlagOffset, 1);
        }
        // Must follow the marker rewrite above, since the check accepts the plain marker alone.
        checkHeader(candidate, reader.filepath());
        header = candidate;
        hdeType = candidateHdeType;
    }

    // Sizes come from the frame's own header. Each is checked against the file before a caller sizes a
    // buffer by it: an HDE image shorter than its own header would wrap to about 4 GiB, and an image
    // running past the end of the file would have the caller allocate for bytes that are not there.
    std::uint32_t imageLength(const FileReader& reader, const ZorvFileHeaderV3& frameHeader) const {
        // Both fields are widened to 64 bits, so the sum compared with the file size cannot wrap
        // as two large 32-bit values could.
        const std::uint64_t offset = frameHeader.u32(kImageOffsetOffset);
        const std::uint64_t size = frameHeader.u32(kImageSizeOffset);
        // The coding is the clip's, not read again from this frame's file.
        if (hdeType != 0 && size < kHdeHeaderSize)
            QORLIB_THROW(ErrorCode::INVALID_FORMAT, "CvrSource: image data size " << size << " of "
                                                                                  << reader.filepath()
                                                                                  << " cannot hold the "
                                                                                     "24-byte HDE header.");
        if (offset + size > reader.size())
            QORLIB_THROW(ErrorCode::INVALID_FORMAT, "CvrSource: image data of "
                                                        << reader.filepath() << " (offset " << offset
                                                        << ", size " << size << ") runs past the end of the "
                                                        << reader.size() << "-byte file.");
        // The HDE header is counted in the stored size but is not handed to callers: a stored size
        // of 1000024 gives 1000000 bytes of image.
        return static_cast<std::uint32_t>(hdeType != 0 ? size - kHdeHeaderSize : size);
    }

    void readImage(FileReader& reader, const ZorvFileHeaderV3& frameHeader, span<std::uint8_t> data) const {
        // The seek below uses the fixed header size, not this field, so a frame that places its
        // image elsewhere is refused.
        if (const std::uint32_t offset = frameHeader.u32(kImageOffsetOffset); offset != kHeaderSize)
            QORLIB_THROW(ErrorCode::INVALID_VALUE,
                         "CvrSource: read image offset too small: " << offset << " < " << kHeaderSize);
        const std::uint32_t length = imageLength(reader, frameHeader);
        // A larger buffer is accepted, and the bytes past the image length stay untouched.
        if (data.size() < length)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "CvrSource: data.size too small for image data: " << data.size() << " < " << length);
        // Position 4096 for plain frames, 4120 for HDE frames.
        reader.seekg(static_cast<std::int64_t>(hdeType != 0 ? kHeaderSize + kHdeHeaderSize : kHeaderSize));
        reader.read({reinterpret_cast<char*>(data.data()), length});
        if (!reader.good() || reader.gcount() != length)
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "CvrSource: error reading image data from "
                                                       << reader.filepath() << " with expected size "
                                                       << length);
    }

    // The look block counts only where it follows the image directly.
    std::vector<std::uint8_t> lookBlock() const {
        const std::uint64_t lookOffset = header.u32(kLookOffsetOffset);
        const std::uint32_t lookSize = header.u32(kLookSizeOffset);
        // With the image at 4096 and 1000 bytes long, the look must start at 5096. Otherwise the
        // empty result tells the caller there is no look.
        if (lookOffset != std::uint64_t{header.u32(kImageOffsetOffset)} + header.u32(kImageSizeOffset))
            return {};
        // Tested after the position, so a header with an unset size and no adjoining look gives an
        // empty block and not an error.
        if (lookSize == kUnsetSize)
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "invalid LookLutSize");
        // The kept header belongs to frame 0, so its offsets are valid for that file.
        FileReader reader = openFrameFile(framePath(0));
        // Checked against the file first, so a damaged size never becomes a huge allocation.
        if (lookOffset + lookSize > reader.size())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "Failed to read LookLutData from file '" << reader.filepath() << "'.");
        std::vector<std::uint8_t> block(lookSize);
        reader.seekg(static_cast<std::int64_t>(lookOffset));
        reader.read({reinterpret_cast<char*>(block.data()), block.size()});
        if (!reader.good() || reader.gcount() != block.size())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "Failed to read LookLutData from file '" << reader.filepath() << "'.");
        return block;
    }

    // Expects a reader at the start of the file. The marker is checked as stored, which is why
    // both kinds are accepted here, unlike in checkHeader.
    void readDynamic(FileReader& reader, std::uint64_t frame, DynamicMetadata& out) const {
        ZorvFileHeaderV3 frameHeader;
        loadHeader(reader, frameHeader);
        checkMagic(frameHeader, reader.filepath());
        DynamicV3Converter::toDynamicMetadata(frame, frameHeader, out);
    }

    // The list follows the files on disk. It is kept only when complete: keeping the records read before
    // a failure would later hand out a shortened list as if it were the whole clip.
    void fillDynamicCache() {
        // A list that came out empty is not remembered as loaded, so the next call looks at the
        // files again.
        if (!dynamicCache.empty())
            return;
        std::vector<DynamicMetadata> records;
        // A single frame file has no number to count on: every frame's path is that one file.
        const bool singleFile = framePath(0) == framePath(1);
        // Runs once for a single file. For a sequence it runs to the first number that does not
        // open: with files 1001, 1002 and 1004 it gives two records.
        for (std::uint64_t frame = 0; !singleFile || frame == 0; ++frame) {
            // Opened directly and not through openFrameFile, because a file that does not open
            // marks the end of the list here. A file that opens but has no readable header still
            // throws.
            FileReader reader(framePath(frame));
            if (!reader.isOpen())
                break;
            readDynamic(reader, frame, records.emplace_back());
        }
        dynamicCache = std::move(records);
    }
};

CvrSource::CvrSource(std::string_view path, bool suppressSkipWarning)
    : m_impl(std::make_unique<Impl>(path, suppressSkipWarning)) {}
CvrSource::~CvrSource() = default;

void CvrSource::staticMetadata(StaticMetadata& out) {
    // The cache is set after lookup and conversion have both succeeded, so a call that throws
    // leaves it empty and the next one tries again.
    if (!m_impl->staticCache) {
        const std::vector<std::uint8_t> look = m_impl->lookBlock();
        StaticMetadata converted;
        StaticV3Converter::toStaticMetadata(m_impl->header, m_impl->hdeType, look, m_impl->frameCount,
                                            converted);
        m_impl->staticCache = std::move(converted);
    }
    out = *m_impl->staticCache;
}

bool CvrSource::hasStaticMetadata() {
    return true;
}

std::vector<DynamicMetadata> CvrSource::dynamicMetadata() {
    m_impl->fillDynamicCache();
    return m_impl->dynamicCache;
}

void CvrSource::dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) {
    const auto& cache = m_impl->dynamicCache;
    // Without the full list, just the requested frame's file is read and nothing is cached, so a
    // single lookup does not cost a pass over the clip.
    if (cache.empty()) {
        FileReader reader = openFrameFile(m_impl->framePath(frame));
        m_impl->readDynamic(reader, frame, out);
        return;
    }
    // The limit is the number of records loaded, which follows the files that opened and not
    // frameCount.
    if (frame >= cache.size())
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "CvrSource: no metadata for frame "
                                                      << frame << " could be retrieved. Only " << cache.size()
                                                      << " frames could be loaded from the clip.");
    out = cache[frame];
}

std::uint64_t CvrSource::dynamicMetadataCount() {
    // Comes from the file number range, so no frame is opened and the list is not loaded.
    return m_impl->frameCount;
}

std::uint16_t CvrSource::audioTrackCount() {
    return 0;
}

void CvrSource::audioData(std::uint64_t, span<span<std::uint8_t>> tracks) {
    // An empty track list is accepted, so a caller that sizes its buffers by audioTrackCount() can
    // call this without a special case.
    if (!tracks.empty())
        QORLIB_THROW(ErrorCode::OPERATION_NOT_SUPPORTED, "CvrSource: cvr/cvx clip don't carry audio data.");
}

void CvrSource::audioData(std::uint64_t, std::uint16_t, span<std::uint8_t> data) {
    if (!data.empty())
        QORLIB_THROW(ErrorCode::OPERATION_NOT_SUPPORTED, "CvrSource: cvr/cvx clip don't carry audio data.");
}

std::uint64_t CvrSource::audioDataSize(std::uint64_t, std::uint16_t) {
    return 0;
}

AudioEssenceType CvrSource::audioEssenceType() {
    return AudioEssenceType::None;
}

void CvrSource::imageData(std::uint64_t frame, span<std::uint8_t> data) {
    FileReader reader = openFrameFile(m_impl->framePath(frame));
    ZorvFileHeaderV3 frameHeader;
    loadHeader(reader, frameHeader);
    m_impl->readImage(reader, frameHeader, data);
}

std::uint64_t CvrSource::imageDataSize(std::uint64_t frame) {
    FileReader reader = openFrameFile(m_impl->framePath(frame));
    ZorvFileHeaderV3 frameHeader;
    loadHeader(reader, frameHeader);
    // This is the smallest buffer imageData accepts for the frame. It is read from the frame's own
    // header, so frames may differ in size.
    return m_impl->imageLength(reader, frameHeader);
}

std::uint64_t CvrSource::frameCount() {
    return m_impl->frameCount;
}

ImageEssenceType CvrSource::imageEssenceType() {
    return m_impl->hdeType != 0 ? ImageEssenceType::ZorvRawHde : ImageEssenceType::ZorvRaw;
}

void CvrSource::frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                          DynamicMetadata& out) {
    if (!audio.empty())
        QORLIB_THROW(ErrorCode::OPERATION_NOT_SUPPORTED, "CvrSource doesn't provide audioData!");
    // One open file and one header serve both metadata and image, where separate calls would read
    // the header twice.
    FileReader reader = openFrameFile(m_impl->framePath(frame));
    ZorvFileHeaderV3 frameHeader;
    loadHeader(reader, frameHeader);
    // A loaded list takes precedence over the header just read, as in dynamicMetadata; at() throws
    // for a frame beyond its end.
    if (m_impl->dynamicCache.empty())
        DynamicV3Converter::toDynamicMetadata(frame, frameHeader, out);
    else
        out = m_impl->dynamicCache.at(frame);
    // Seeks to the image itself, so it does not depend on where the header read left the file.
    m_impl->readImage(reader, frameHeader, image);
}

std::string_view CvrSource::path() const {
    // Gives the resolved pattern, so a source opened on a folder reports the pattern of its frames
    // and not the folder. The view is valid while this source lives.
    return m_impl->pattern;
}

} // namespace QorLib::Input
