// CRC-32C of frame bytes and the check of a raw clip's stored frame checksums.
#include "Input/ChecksumVerification.h"

#include "Input/AudioMemory.h"
#include "Result.h"
#include "Utils/ThreadPool.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tbb/task_group.h>
#include <zorvmxf/zorvmxf.h>

namespace QorLib::Input {

namespace {
std::mutex s_mxfCrc32InitMutex;
bool s_mxfCrc32InitDone = false;
} // namespace

std::uint32_t calculateCrc32(span<const std::uint8_t> bytes, std::uint32_t seed) {
    {
        std::lock_guard lock(s_mxfCrc32InitMutex);
        if (!s_mxfCrc32InitDone) {
            zorvmxf_crc32c_init();
            s_mxfCrc32InitDone = true;
        }
    }
    return zorvmxf_crc32c(seed, bytes.data(), bytes.size());
}

namespace {

// The checksum of frame n runs on the pool while the caller reads frame n + 1 into the other
// buffer, so reading and checksumming overlap instead of taking turns over every byte. Results are
// recorded in frame order, and a failure while reading first records the frame still in flight.
class PipelinedCheck {
public:
    PipelinedCheck(FrameDiffMap& frameDiffs) : m_frameDiffs(frameDiffs) {}
    ~PipelinedCheck() { finish(); }

    std::vector<std::uint8_t>& nextBuffer(std::uint64_t size) {
        auto& buffer = m_buffers[m_next];
        // The source fills exactly the span it is given: no need to clear what it overwrites.
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer;
    }

    void start(std::uint64_t frame, std::uint64_t size, std::uint32_t stored) {
        finish();
        const span<const std::uint8_t> image(m_buffers[m_next].data(), static_cast<std::size_t>(size));
        m_pending = Pending{frame, stored, 0};
        processThreadPool().execute(
            [&, image] { m_group.run([this, image] { m_pending->actual = calculateCrc32(image, 0); }); });
        m_next ^= 1;
    }

    // Waits for the frame in flight and records its finding.
    void finish() {
        if (!m_pending)
            return;
        processThreadPool().execute([&] { m_group.wait(); });
        const Pending done = *m_pending;
        m_pending.reset();
        judge(done);
    }

    // A frame whose checksum the caller has already worked out, recorded after the one in flight.
    void record(std::uint64_t frame, std::uint32_t actual, std::uint32_t stored) {
        finish();
        judge({frame, stored, actual});
    }

private:
    struct Pending {
        std::uint64_t frame;
        std::uint32_t stored;
        std::uint32_t actual;
    };

    void judge(const Pending& done) {
        if (done.actual != done.stored)
            m_frameDiffs[static_cast<std::int64_t>(done.frame)].push_back(
                "Actual video frame checksum " + checksumText(done.actual) + " does not match checksum " +
                checksumText(done.stored) + " from frame metadata.");
    }

    FrameDiffMap& m_frameDiffs;
    std::vector<std::uint8_t> m_buffers[2];
    int m_next = 0;
    std::optional<Pending> m_pending;
    tbb::task_group m_group;
};

// A source that reads frames in parts is checked one cache-sized piece at a time, each piece hashed
// while it is still in the CPU cache: the frame's bytes then cross memory once, as in a plain copy
// of the file, instead of being copied out of the page cache into a frame-sized buffer and read
// back from memory for the checksum.
constexpr std::size_t kPieceSize = 256 * 1024;

// The frame's CRC-32C, or nothing when the source hands out whole frames only.
std::optional<std::uint32_t> crcInPieces(IImageSource& source, std::uint64_t frame, std::uint64_t size,
                                         std::vector<std::uint8_t>& piece) {
    piece.resize(kPieceSize);
    std::uint32_t crc = 0;
    for (std::uint64_t offset = 0; offset < size; offset += kPieceSize) {
        const span<std::uint8_t> part(
            piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size - offset)));
        if (!source.imageDataPart(frame, offset, part))
            return std::nullopt;
        crc = calculateCrc32(part, crc);
    }
    return crc;
}

// Runs one read of the check; a failure is raised again (with its code) naming what was read, so that a
// clip copy or export could not read is never passed and the user learns where it is unreadable.
template <typename Read> void readNamed(const std::string& what, Read read) {
    try {
        read();
    } catch (const ErrorValue& e) {
        QORLIB_THROW(e.errorCode(), what << " cannot be read: " << e.msg());
    }
}

// The same for one step of putting the clip into the copy check. A refusal for what the sink cannot hold is
// a limit of the copy, not a fault of the clip: false, with the sink's words in `limit`, and the check goes
// on without the copy.
template <typename Write> bool writtenNamed(const std::string& what, Write write, std::string& limit) {
    try {
        write();
        return true;
    } catch (const ErrorValue& e) {
        if (e.errorCode() != ErrorCode::OPERATION_NOT_SUPPORTED)
            QORLIB_THROW(e.errorCode(), what << " cannot be written into a copy: " << e.msg());
        limit = e.msg();
        return false;
    }
}

} // namespace

VerifyResult validateChecksums(IClipSource& clip, FrameDiffMap& frameDiffs, std::string* resultText,
                               Output::IClipSink* copyCheck, std::string* copyLimit) {
    std::string limit;
    const ImageEssenceType type = clip.imageEssenceType();
    const bool possible = type == ImageEssenceType::ZorvRaw || type == ImageEssenceType::ZorvRawHde;
    if (!possible) {
        frameDiffs[-1].push_back(
            "Only clips containing 'ZORVRAW HDE' or 'ZORVRAW uncompressed' encoded images have "
            "valid video frame checksums.");
    } else {
        frameDiffs.clear();
        // Checksums cover the pictures only; the header metadata and the sound are read as copy and export
        // read them, so that a clip they cannot read does not pass, and go into the copy check as copy
        // writes them, so that a clip it cannot write does not pass either.
        StaticMetadata header;
        readNamed("The clip's header metadata", [&] { clip.staticMetadata(header); });
        if (copyCheck && !writtenNamed(
                             "The clip's header metadata", [&] { copyCheck->open(header); }, limit))
            copyCheck = nullptr;
        const bool sound = clip.audioTrackCount() != 0;
        PipelinedCheck check(frameDiffs);
        DynamicMetadata metadata;
        std::vector<std::uint8_t> piece;
        bool inPieces = true; // until the source says it reads whole frames only
        bool whole = true;    // every frame went into the copy check
        try {
            for (std::uint64_t n = 0; n < clip.frameCount(); ++n) {
                const std::string frame = "Frame " + std::to_string(n);
                readNamed(frame + "'s metadata", [&] { clip.dynamicMetadata(n, metadata); });
                if (!metadata.checksumDynamic) {
                    if (n == 0)
                        QORLIB_THROW(ErrorCode::NOT_FOUND, "the clip has no frame checksums");
                    QORLIB_THROW(ErrorCode::NOT_FOUND, "frame " << n << " has no checksum record");
                }
                std::optional<AudioMemory> memory;
                if (sound)
                    readNamed(frame + "'s sound", [&] {
                        memory.emplace(clip, n);
                        clip.audioData(n, memory->spans);
                    });
                std::uint64_t size = 0;
                std::optional<std::uint32_t> actual;
                readNamed(frame + "'s picture", [&] {
                    size = clip.imageDataSize(n);
                    if (inPieces && !(actual = crcInPieces(clip, n, size, piece))) {
                        inPieces = false;
                        piece = {};
                    }
                    if (!actual) {
                        auto& buffer = check.nextBuffer(size);
                        clip.imageData(n, {buffer.data(), static_cast<std::size_t>(size)});
                    }
                });
                if (copyCheck) {
                    // Copy hands over the sound of a clip whose header says it has sound.
                    std::vector<span<const std::uint8_t>> tracks;
                    if (header.audio && memory)
                        tracks.assign(memory->spans.begin(), memory->spans.end());
                    if (!writtenNamed(
                            frame,
                            [&] {
                                copyCheck->pushFromFile(n, {-1, 0, size}, tracks, metadata, header);
                            },
                            limit))
                        copyCheck = nullptr;
                }
                const auto& stored = type == ImageEssenceType::ZorvRaw
                                         ? metadata.checksumDynamic->checksumValue
                                         : metadata.checksumDynamic->secondaryChecksumValue;
                if (!stored || *stored == 0) {
                    check.finish();
                    frameDiffs[-1].push_back("Clip has no valid video frame checksums.");
                    whole = false;
                    break;
                }
                if (actual)
                    check.record(n, *actual, *stored);
                else
                    check.start(n, size, *stored);
            }
            check.finish();
            if (copyCheck && whole)
                (void)writtenNamed(
                    "The clip", [&] { copyCheck->close(); }, limit);
        } catch (...) {
            check.finish();
            throw;
        }
    }
    if (copyLimit)
        *copyLimit = limit;
    if (resultText && !frameDiffs.empty())
        *resultText = resultJson(clip.path(), std::nullopt, {}, frameDiffs);
    return {possible && frameDiffs.empty(), possible};
}

} // namespace QorLib::Input
