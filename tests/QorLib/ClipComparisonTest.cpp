// Clip comparison: copies, cuts in either direction, the frames compared, ranges that do not nest,
// neutralised metadata, message texts, picture and sound checksums, skip flags and the result object.
#include "Input/ClipComparison.h"
#include "Input/ComparisonDocuments.h"
#include "MemoryClipSource.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::MemoryClipSource;

namespace {

constexpr const char* kNotNested = "Not all frames from source 1 are contained in source 2 or vice versa.";

VerifyResult compare(MemoryClipSource& a, MemoryClipSource& b, std::vector<std::string>& staticDiffs,
                     FrameDiffMap& diffs, std::string* result = nullptr, bool skipMetadata = false,
                     bool skipVideo = false, bool skipAudio = false) {
    return compareClips(a, b, staticDiffs, diffs, result, skipMetadata, skipVideo, skipAudio);
}

bool called(const MemoryClipSource& s, const std::string& call) {
    return std::find(s.calls.begin(), s.calls.end(), call) != s.calls.end();
}

TEST(ClipComparisonTest, CopiesPassWithoutFindings) {
    auto a = MemoryClipSource::make(10, 0, 2);
    auto b = a;
    b.sourcePath = "copy.clip";
    std::vector<std::string> staticDiffs;
    FrameDiffMap diffs;
    std::string result = "untouched";
    EXPECT_EQ(compare(a, b, staticDiffs, diffs, &result), (VerifyResult{true, true}));
    EXPECT_TRUE(staticDiffs.empty());
    EXPECT_TRUE(diffs.empty());
    EXPECT_EQ(result, "untouched");
}

TEST(ClipComparisonTest, CutsAreAlignedWhicheverClipIsTheCut) {
    auto full = MemoryClipSource::make(300, 0, 1);
    auto cut = MemoryClipSource::make(50, 100, 1); // frames 100 to 149 of the full clip
    for (bool cutFirst : {false, true}) {
        full.calls.clear();
        cut.calls.clear();
        std::vector<std::string> staticDiffs;
        FrameDiffMap diffs;
        auto& a = cutFirst ? cut : full;
        auto& b = cutFirst ? full : cut;
        EXPECT_EQ(compare(a, b, staticDiffs, diffs), (VerifyResult{true, true})) << cutFirst;
        EXPECT_TRUE(staticDiffs.empty()) << (staticDiffs.empty() ? "" : staticDiffs[0]);
        EXPECT_TRUE(diffs.empty()) << cutFirst;
        EXPECT_TRUE(called(full, "imageData 100") && called(full, "imageData 149"));
        EXPECT_FALSE(called(full, "imageData 99") || called(full, "imageData 150"));
        EXPECT_TRUE(called(cut, "imageData 0") && called(cut, "imageData 49"));
    }
}

TEST(ClipComparisonTest, RangesThatDoNotNestReadNoFrame) {
    struct Case {
        std::int64_t durationA, startA, durationB, startB;
    };
    for (const Case& c : {Case{10, 0, 10, 5}, Case{10, 0, 10, 1}, Case{5, 8, 10, 0}}) {
        auto a = MemoryClipSource::make(c.durationA, c.startA);
        auto b = MemoryClipSource::make(c.durationB, c.startB);
        std::vector<std::string> staticDiffs{"kept"};
        FrameDiffMap diffs{{3, {"stale"}}};
        std::string result;
        EXPECT_EQ(compare(a, b, staticDiffs, diffs, &result), (VerifyResult{false, false}));
        EXPECT_EQ(diffs, (FrameDiffMap{{-1, {kNotNested}}}));
        EXPECT_EQ(staticDiffs, std::vector<std::string>{"kept"});
        EXPECT_EQ(a.calls, std::vector<std::string>{"staticMetadata"});
        const auto parsed = nlohmann::json::parse(result);
        EXPECT_EQ(parsed["dynamicMetadata"][0]["frame"], -1);
        EXPECT_EQ(parsed["clipB"], "memory.clip");
    }
}

// Which frames of each clip a comparison pairs, as positions within the clip, for copies, cuts either way
// round and ranges that do not nest; the frames compareClips reads are those.
TEST(ClipComparisonTest, ComparedFramesArePositionsWithinEachClip) {
    struct Case {
        std::int64_t durationA, startA, durationB, startB;
        ComparedFrames expected;
    };
    const Case cases[] = {
        {10, 0, 10, 0, {10, 10, 0, 0, 10, true}},
        {30, 86400, 5, 86400, {30, 5, 0, 0, 5, true}},  // a backup that lost its last frames
        {5, 86410, 30, 86400, {5, 30, 0, 10, 5, true}}, // a cut from the middle, as clip A
        {30, 86400, 5, 86425, {30, 5, 25, 0, 5, true}}, // the last frames
        {10, 0, 10, 5, {10, 10, 0, 0, 0, false}},
        {5, 8, 10, 0, {5, 10, 0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.durationA) + "@" + std::to_string(c.startA) + " vs " +
                     std::to_string(c.durationB) + "@" + std::to_string(c.startB));
        auto a = MemoryClipSource::make(c.durationA, c.startA);
        auto b = MemoryClipSource::make(c.durationB, c.startB);
        const ComparedFrames frames = comparedFrames(a, b);
        EXPECT_EQ(frames.framesA, c.expected.framesA);
        EXPECT_EQ(frames.framesB, c.expected.framesB);
        EXPECT_EQ(frames.firstA, c.expected.firstA);
        EXPECT_EQ(frames.firstB, c.expected.firstB);
        EXPECT_EQ(frames.count, c.expected.count);
        EXPECT_EQ(frames.nested, c.expected.nested);
        if (!frames.nested)
            continue;
        std::vector<std::string> staticDiffs;
        FrameDiffMap diffs;
        EXPECT_EQ(compare(a, b, staticDiffs, diffs), (VerifyResult{true, true}));
        for (const auto& [clip, first] : {std::pair{&a, frames.firstA}, std::pair{&b, frames.firstB}}) {
            EXPECT_TRUE(called(*clip, "imageData " + std::to_string(first)));
            EXPECT_TRUE(called(*clip, "imageData " + std::to_string(first + frames.count - 1)));
            EXPECT_FALSE(called(*clip, "imageData " + std::to_string(first + frames.count)));
            if (first > 0)
                EXPECT_FALSE(called(*clip, "imageData " + std::to_string(first - 1)));
        }
    }
}

TEST(ClipComparisonTest, VariableStaticMetadataIsNeutralised) {
    auto a = MemoryClipSource::make(3);
    auto b = MemoryClipSource::make(3);
    a.metadata.clipInfo.clipUMID = "umid-a";
    b.metadata.clipInfo.clipUMID = "umid-b";
    a.metadata.mxfMetadata.emplace();
    b.metadata.mxfMetadata.emplace();
    auto& da = a.metadata.mxfMetadata->nativePictureEssenceDescriptor;
    auto& db = b.metadata.mxfMetadata->nativePictureEssenceDescriptor;
    da.imageStartOffset = 10;
    db.imageEndOffset = 20;
    da.file.descriptorUl = "ZORVRAW Picture Essence Descriptor";
    db.file.descriptorUl = "Picture Descriptor";
    da.file.essenceContainer = "ZORVRAW HDE Picture Essence Container";
    db.file.essenceContainer = "ZORVRAW Frame-Wrapped HDE-Encoded Essence Container";
    a.metadata.mxfMetadata->nativeIdentificationList.emplace_back().companyName = "someone";
    // Our writer gives a copy of another writer's clip the processing sub-descriptor that clip had not.
    b.metadata.mxfMetadata->nativePictureEssenceProcessingSubdescriptor = {
        "Picture Essence Processing SubDescriptor"};
    std::vector<std::string> staticDiffs;
    FrameDiffMap diffs;
    EXPECT_EQ(compare(a, b, staticDiffs, diffs), (VerifyResult{true, true}));
    EXPECT_TRUE(staticDiffs.empty()) << staticDiffs[0];
}

TEST(ClipComparisonTest, DifferenceMessages) {
    auto a = MemoryClipSource::make(4, 0, 1);
    auto b = MemoryClipSource::make(4, 0, 1);
    b.sourcePath = "other.clip";
    a.metadata.sensorDevice->sensorName = "SENVA III";
    b.metadata.sensorDevice->sensorName = "SENVA III S2Z";
    b.metadata.audio = Recording::Audio{};
    a.metadata.descriptiveMetadataSets.failedJsonStrings = {{"Lens Device", std::string(300, 'x')}};
    b.frames[1].checksumDynamic = Recording::ChecksumDynamic{};
    a.frames[2].lensState.lensIris = 2800;
    b.frames[2].lensState.lensIris = 4000;
    b.images[3][0] ^= 0xff;
    b.audio[3][0][0] ^= 0xff;

    std::vector<std::string> staticDiffs;
    FrameDiffMap diffs;
    std::string result;
    EXPECT_EQ(compare(a, b, staticDiffs, diffs, &result), (VerifyResult{false, true}));
    // In the order of the patch from the shorter (here the first) clip's document to the other's.
    const std::vector<std::string> expectedStatic{
        "Added value \"" + std::string(254, 'x') +
            "...\" at path /descriptiveMetadataSets/failedJsonStrings/Lens "
            "Device.",
        "Replaced value \"SENVA III\" vs. \"SENVA III S2Z\" at path /sensorDevice/sensorName.",
        "Removed {\"audioBitDepth\":0,\"audioChannels\":0,\"audioCodec\":\"\",\"audioSampleRate\":0} at path "
        "/audio.",
    };
    EXPECT_EQ(staticDiffs, expectedStatic);
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[1], std::vector<std::string>{"Removed {} at path /Checksum Dynamic."});
    EXPECT_EQ(diffs[2],
              std::vector<std::string>{"Replaced value 2800 vs. 4000 at path /Lens State/lensIris."});
    ASSERT_EQ(diffs[3].size(), 2u);
    EXPECT_TRUE(diffs[3][0].starts_with("Video frame checksums ")) << diffs[3][0];
    EXPECT_TRUE(diffs[3][1].starts_with("Audio frame checksums ")) << diffs[3][1];
    EXPECT_TRUE(diffs[3][1].ends_with(" do not match."));

    const auto parsed = nlohmann::ordered_json::parse(result);
    EXPECT_EQ(parsed.begin().key(), "clipA");
    EXPECT_EQ(parsed["clipB"], "other.clip");
    EXPECT_EQ(parsed["staticMetadata"].size(), 3u);
    EXPECT_EQ(parsed["dynamicMetadata"].size(), 3u);
    EXPECT_EQ(parsed["dynamicMetadata"][2]["frame"], 3);
    EXPECT_TRUE(
        result.starts_with(R"({"clipA":"memory.clip","clipB":"other.clip","staticMetadata":["Added value)"))
        << result;
}

TEST(ClipComparisonTest, SkipFlagsAndSingleAspectVariants) {
    auto a = MemoryClipSource::make(3, 0, 1);
    auto b = MemoryClipSource::make(3, 0, 1);
    b.frames[0].lensState.lensIris = 1;
    b.images[1][0] ^= 1;
    b.audio[2][0][0] ^= 1;
    std::vector<std::string> staticDiffs;
    FrameDiffMap diffs;
    EXPECT_EQ(compare(a, b, staticDiffs, diffs, nullptr, true, true, true), (VerifyResult{true, true}));
    EXPECT_TRUE(diffs.empty());

    EXPECT_FALSE(compareMetadata(a, b, staticDiffs, diffs));
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(0), 1u);
    EXPECT_FALSE(compareVideoFrames(a, b, diffs));
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(1), 1u);
    EXPECT_FALSE(compareAudioFrames(a, b, diffs));
    EXPECT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs.count(2), 1u);

    auto shifted = MemoryClipSource::make(3, 5);
    EXPECT_FALSE(compareVideoFrames(a, shifted, diffs));
    EXPECT_EQ(diffs, (FrameDiffMap{{-1, {kNotNested}}}));
}

TEST(ComparisonDocumentsTest, DocumentKeys) {
    // A clip's camera sets are keys only where it carries them.
    StaticMetadata s;
    nlohmann::json doc = s;
    for (const char* key : {"audio", "mxfMetadata", "processing", "color", "texture", "whiteBalance",
                            "sensorState", "sensorDevice"})
        EXPECT_FALSE(doc.contains(key)) << key;
    addEmptyCameraSets(s);
    doc = s;
    EXPECT_FALSE(doc.contains("audio"));
    EXPECT_FALSE(doc.contains("mxfMetadata"));
    for (const char* key :
         {"processing", "color", "texture", "whiteBalance", "checksumStatic", "imageSize", "projectRate",
          "sensorState", "sensorDevice", "clipInfo", "application", "descriptiveMetadataSets"})
        EXPECT_TRUE(doc.contains(key)) << key;
    s.descriptiveMetadataSets.failedJsonStrings = {{"Frame Line", "first"}, {"Frame Line", "second"}};
    doc = s;
    EXPECT_EQ(doc["descriptiveMetadataSets"],
              nlohmann::json::parse(R"({"failedJsonStrings":{"Frame Line":"first"}})"));

    DynamicMetadata d;
    nlohmann::json frame = d;
    EXPECT_EQ(frame.size(), 4u); // no capture sets, checksum, PTP time stamp or timecode
    addEmptyCaptureSets(d);
    frame = d;
    EXPECT_EQ(frame.size(), 7u); // no checksum, PTP time stamp or timecode
    d.timecode = Recording::Timecode{4, 3, 2, 1};
    d.ptpTimestamp = Recording::PtpTimestamp{};
    frame = d;
    EXPECT_EQ(frame["timecode"], "01:02:03:04");
    EXPECT_TRUE(frame.contains("Precision Time Protocol (PTP) Timestamp"));
    EXPECT_EQ(frame.begin().key(), "Filter"); // display names sort before frameNo, pitch, timecode

    nlohmann::json pixel = nullptr;
    to_json(pixel, static_cast<PixelFormat>(12));
    EXPECT_TRUE(pixel.is_null());
    to_json(pixel, PixelFormat::RgbaUShortInterleaved);
    EXPECT_EQ(pixel, "rgba/ushort/interleaved");
}

} // namespace
