// calculateCrc32 vectors and chaining; validateChecksums on raw clips with good, altered, missing
// and unusable checksums, and its result object.
#include "Input/ChecksumVerification.h"
#include "ErrorCapture.h"
#include "MemoryClipSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::catchError;
using QorLib::Testing::MemoryClipSource;

namespace {

span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ChecksumVerificationTest, Crc32cVectorsAndChaining) {
    EXPECT_EQ(calculateCrc32(bytes("123456789"), 0), 0xe3069283u);
    EXPECT_EQ(calculateCrc32(bytes("abc"), 0), 0x364b3fb7u);
    EXPECT_EQ(calculateCrc32({}, 0), 0u);
    EXPECT_EQ(calculateCrc32({}, 0x1234u), 0x1234u);
    EXPECT_EQ(calculateCrc32(bytes("6789"), calculateCrc32(bytes("12345"), 0)), 0xe3069283u);
}

// Raw clip with correct stored checksums in the slot of its essence type.
MemoryClipSource rawClip(ImageEssenceType type, std::int64_t frames) {
    auto clip = MemoryClipSource::make(frames);
    clip.essence = type;
    for (std::size_t f = 0; f < clip.frames.size(); ++f) {
        Recording::ChecksumDynamic checksum;
        const std::uint32_t crc = calculateCrc32(clip.images[f], 0);
        if (type == ImageEssenceType::ZorvRawHde)
            checksum.secondaryChecksumValue = crc;
        else
            checksum.checksumValue = crc;
        clip.frames[f].checksumDynamic = checksum;
    }
    return clip;
}

TEST(ChecksumVerificationTest, GoodAndAlteredFrames) {
    for (const auto type : {ImageEssenceType::ZorvRaw, ImageEssenceType::ZorvRawHde}) {
        auto clip = rawClip(type, 5);
        FrameDiffMap diffs{{7, {"stale"}}};
        std::string result = "untouched";
        EXPECT_EQ(validateChecksums(clip, diffs, &result), (VerifyResult{true, true}));
        EXPECT_TRUE(diffs.empty());
        EXPECT_EQ(result, "untouched");

        clip.images[2][3] ^= 0x01;
        const std::uint32_t actual = calculateCrc32(clip.images[2], 0);
        const std::uint32_t stored = type == ImageEssenceType::ZorvRaw
                                         ? *clip.frames[2].checksumDynamic->checksumValue
                                         : *clip.frames[2].checksumDynamic->secondaryChecksumValue;
        EXPECT_EQ(validateChecksums(clip, diffs, &result), (VerifyResult{false, true}));
        ASSERT_EQ(diffs.size(), 1u);
        ASSERT_EQ(diffs[2].size(), 1u);
        EXPECT_EQ(diffs[2][0], "Actual video frame checksum " + checksumText(actual) +
                                   " does not match checksum " + checksumText(stored) +
                                   " from frame metadata.");
        EXPECT_EQ(
            result,
            "{\"clipA\":\"memory.clip\",\"clipB\":null,\"dynamicMetadata\":[{\"frame\":2,\"diffs\":[\"" +
                diffs[2][0] + "\"]}]}");
    }
}

TEST(ChecksumVerificationTest, ClipsThatCannotBeVerified) {
    // Not raw: nothing is read.
    auto prores = rawClip(ImageEssenceType::ProRes, 3);
    FrameDiffMap diffs;
    std::string result;
    EXPECT_EQ(validateChecksums(prores, diffs, &result), (VerifyResult{false, false}));
    EXPECT_TRUE(prores.calls.empty());
    EXPECT_EQ(
        result,
        "{\"clipA\":\"memory.clip\",\"clipB\":null,\"dynamicMetadata\":[{\"frame\":-1,\"diffs\":[\"Only "
        "clips containing 'ZORVRAW HDE' or 'ZORVRAW uncompressed' encoded images have valid video frame "
        "checksums.\"]}]}");

    // HDE frames that carry only the primary value: stop at the first frame.
    auto hde = rawClip(ImageEssenceType::ZorvRaw, 3);
    hde.essence = ImageEssenceType::ZorvRawHde;
    EXPECT_EQ(validateChecksums(hde, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs, (FrameDiffMap{{-1, {"Clip has no valid video frame checksums."}}}));

    // Frames without checksum record.
    auto none = MemoryClipSource::make(3);
    const ErrorValue error = catchError([&] { validateChecksums(none, diffs); });
    EXPECT_EQ(error.errorCode(), ErrorCode::NOT_FOUND);
    EXPECT_STREQ(error.msg(), "no checksum found");

    // No frames at all.
    auto empty = rawClip(ImageEssenceType::ZorvRaw, 0);
    EXPECT_EQ(validateChecksums(empty, diffs), (VerifyResult{true, true}));
}

TEST(ChecksumVerificationTest, FindingsBeforeAFailureAreKept) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 4);
    clip.images[1][0] ^= 0x80;
    clip.frames[2].checksumDynamic.reset();
    FrameDiffMap diffs;
    EXPECT_EQ(catchError([&] { validateChecksums(clip, diffs); }).errorCode(), ErrorCode::NOT_FOUND);
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(1), 1u);

    // Checking stops at the first frame without a usable value; the frame before it is still judged.
    auto stop = rawClip(ImageEssenceType::ZorvRaw, 4);
    stop.images[1][0] ^= 0x80;
    stop.frames[2].checksumDynamic->checksumValue = 0;
    EXPECT_EQ(validateChecksums(stop, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs.count(1), 1u);
    EXPECT_EQ(diffs[-1], std::vector<std::string>{"Clip has no valid video frame checksums."});
    EXPECT_EQ(std::count(stop.calls.begin(), stop.calls.end(), "imageData 3"), 0);
}

TEST(ChecksumVerificationTest, EmptyFrameNeverMatchesAValidChecksum) {
    auto clip = rawClip(ImageEssenceType::ZorvRaw, 2);
    clip.images[1].clear();
    FrameDiffMap diffs;
    EXPECT_EQ(validateChecksums(clip, diffs), (VerifyResult{false, true}));
    EXPECT_EQ(diffs.count(1), 1u);
}

} // namespace
