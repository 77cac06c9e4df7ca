// CRC-32C of frame bytes and the check of a raw clip's stored frame checksums.
#include "Input/ChecksumVerification.h"

#include "Result.h"

#include <mutex>
#include <vector>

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

VerifyResult validateChecksums(IClipSource& clip, FrameDiffMap& frameDiffs, std::string* resultText) {
    const ImageEssenceType type = clip.imageEssenceType();
    const bool possible = type == ImageEssenceType::ZorvRaw || type == ImageEssenceType::ZorvRawHde;
    if (!possible) {
        frameDiffs[-1].push_back(
            "Only clips containing 'ZORVRAW HDE' or 'ZORVRAW uncompressed' encoded images have "
            "valid video frame checksums.");
    } else {
        frameDiffs.clear();
        // One buffer for the whole clip, grown when a frame is larger: the source fills exactly the
        // span it is given, so zeroing it first would only cost a pass over every frame.
        std::vector<std::uint8_t> buffer;
        DynamicMetadata metadata;
        for (std::uint64_t n = 0; n < clip.frameCount(); ++n) {
            clip.dynamicMetadata(n, metadata);
            if (!metadata.checksumDynamic)
                QORLIB_THROW(ErrorCode::NOT_FOUND, "no checksum found");
            const std::uint64_t size = clip.imageDataSize(n);
            if (buffer.size() < size)
                buffer.resize(size);
            const span<std::uint8_t> image(buffer.data(), static_cast<std::size_t>(size));
            clip.imageData(n, image);
            const std::uint32_t actual = calculateCrc32(image, 0);
            const auto& stored = type == ImageEssenceType::ZorvRaw
                                     ? metadata.checksumDynamic->checksumValue
                                     : metadata.checksumDynamic->secondaryChecksumValue;
            if (!stored || *stored == 0) {
                frameDiffs[-1].push_back("Clip has no valid video frame checksums.");
                break;
            }
            if (actual != *stored)
                frameDiffs[static_cast<std::int64_t>(n)].push_back(
                    "Actual video frame checksum " + checksumText(actual) + " does not match checksum " +
                    checksumText(*stored) + " from frame metadata.");
        }
    }
    if (resultText && !frameDiffs.empty())
        *resultText = resultJson(clip.path(), std::nullopt, {}, frameDiffs);
    return {possible && frameDiffs.empty(), possible};
}

} // namespace QorLib::Input
