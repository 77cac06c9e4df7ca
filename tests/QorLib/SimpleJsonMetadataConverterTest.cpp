// The simple JSON form: members written when, the texts of unreadable sets, frames, string
// shortening, reading back and the error wrapping.
#include "Metadata/SimpleJsonMetadataConverter.h"
#include "ErrorCapture.h"
#include "Result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;
using QorLib::Testing::catchError;
using QorLib::Testing::startsWith;

namespace {

// Checks the simple JSON form of static and per-frame metadata in both directions, along with its
// error texts. The helpers build records that the tests write as a tree or as text, read back and
// compare whole, or damage in one place to see which error the reader reports. The texts of
// unreadable sets travel beside the valid ones under "invalidSets". Readers fill a record passed
// in by the caller, so several tests look at what it held before or still holds after a failure.
// keys lists member names in the sorted order of nlohmann::json, which is why the expected lists
// are alphabetical.
std::vector<std::string> keys(const json& j) {
    std::vector<std::string> out;
    for (const auto& [key, _] : j.items())
        out.push_back(key);
    return out;
}

// Sets gamma alone, which is enough to tell one entry from another in the comparisons.
Processing::ZorvVideoParametersGen2 videoParameters(double gamma) {
    Processing::ZorvVideoParametersGen2 p;
    p.gamma = gamma;
    return p;
}

// Key and value are the same for each entry; the id tells them apart.
Processing::Custom3DLutDesignData designData(const char* id) {
    Processing::Custom3DLutDesignData d;
    d.lut3DDesignKey = "key";
    d.lut3DDesignValue = {9, 8, 7};
    d.lut3DID = id;
    return d;
}

StaticMetadata richStatic() {
    StaticMetadata m;
    // Has to run before the design entries are added below, because m.color is dereferenced there.
    addEmptyCameraSets(m);
    m.zorvJsonHeader.software = "qor-cmd";
    m.projectRate = {false, "25/1"};
    m.audio = Recording::Audio{24, 2, "PCM", std::vector<std::string>{"a.wav"}, 48000};
    auto& d = m.descriptiveMetadataSets;
    d.lensDevice = Optic::LensDevice{};
    d.lensDevice->lensMake = "Optica";
    d.slateInfo = Clip::SlateInfo{};
    Optic::AncillaryDevice device;
    device.ancDeviceID = "anc-1";
    d.ancillaryDevice = {device};
    // Each entry holds one of the two parts. An entry with both would come back split in two, and
    // the record would no longer compare equal.
    m.color->lut3DDesign.push_back({videoParameters(0.45), std::nullopt});
    m.color->lut3DDesign.push_back({std::nullopt, designData("lut-1")});
    // The order of these pairs counts in the comparison. Parsed JSON lists ancillaryDevice before
    // cameraDevice, yet Camera Device must come back first.
    d.failedJsonStrings = {{"Camera Device", "{broken"}, {"Ancillary Device", "[1,2]"}};
    return m;
}

std::vector<DynamicMetadata> frames() {
    std::vector<DynamicMetadata> f(3);
    for (int i = 0; i < 3; ++i) {
        addEmptyCaptureSets(f[i]);
        // Numbers start at 10 so that a frame's number differs from its index: frame 11 sits at
        // index 1.
        f[i].frameNo = 10 + i;
        f[i].pitch = 4096;
        // A frame without a checksum reads back with an empty one and so wouldn't compare equal;
        // each frame therefore gets a value, different by its index.
        f[i].checksumDynamic = Recording::ChecksumDynamic{0x01020304u + i, std::nullopt};
    }
    // Each frame has one value the others lack, so mixing up frames, or losing an optional member,
    // breaks the equality.
    f[0].timecode = Recording::Timecode{1, 2, 3, 4};
    f[1].ptpTimestamp = Recording::PtpTimestamp{7, 1700000000};
    f[2].whiteBalance = {3200, 0.5};
    return f;
}

} // namespace

TEST(SimpleJsonMetadataConverterTest, MinimalDocumentHasElevenMembers) {
    StaticMetadata camera;
    addEmptyCameraSets(camera);
    const json tree = SimpleJsonMetadataConverter::toNlohmannJson(camera);
    // Six of the eleven members belong to the camera's sets: color, processing, sensorDevice,
    // sensorState, texture and whiteBalance. The other five are written for a default record as
    // well.
    EXPECT_EQ(keys(tree), (std::vector<std::string>{
                              "checksumStatic", "clipInfo", "color", "imageSize", "processing", "projectRate",
                              "sensorDevice", "sensorState", "texture", "whiteBalance", "zorvJsonHeader"}));
    // A clip without the camera's sets has no member for them.
    EXPECT_EQ(keys(SimpleJsonMetadataConverter::toNlohmannJson(StaticMetadata{})),
              (std::vector<std::string>{"checksumStatic", "clipInfo", "imageSize", "projectRate",
                                        "zorvJsonHeader"}));
    // The text form is fixed too: four spaces of indent, an empty set as {}, and one newline after
    // the last brace.
    const std::string text = SimpleJsonMetadataConverter::toJson(camera);
    EXPECT_TRUE(
        startsWith(text, "{\n    \"checksumStatic\": {},\n    \"clipInfo\": {\n        \"clipCreationTime\""))
        << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");
    EXPECT_EQ(json::parse(text), tree);
}

TEST(SimpleJsonMetadataConverterTest, InvalidSetTexts) {
    struct Case {
        const char* what;
        std::function<void(StaticMetadata&)> edit;
        const char* invalidSets; // expected "invalidSets", or nullptr for no member
    };
    // Set names map to member names, such as "Slate Info" to slateInfo. Sets that are single
    // objects give one string and drop it when the set itself is present. Design data and
    // ancillary devices are lists, so their texts form an array.
    const Case cases[] = {
        {"absent camera device keeps its text",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.failedJsonStrings = {{"Camera Device", "{x"}};
         },
         R"({"cameraDevice":"{x"})"},
        {"present camera device drops it",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.cameraDevice = Camera::CameraDevice{};
             m.descriptiveMetadataSets.failedJsonStrings = {{"Camera Device", "{x"}};
         },
         nullptr},
        {"only the first text of an object-shaped set",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.failedJsonStrings = {{"Camera Device", "{first"},
                                                            {"Camera Device", "{second"}};
         },
         R"({"cameraDevice":"{first"})"},
        {"empty text writes nothing",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.failedJsonStrings = {{"Frame Line", ""}};
         },
         nullptr},
        {"every design-data text, also beside valid sets",
         [](StaticMetadata& m) {
             m.color->lut3DDesign.push_back({std::nullopt, designData("ok")});
             m.descriptiveMetadataSets.failedJsonStrings = {
                 {"Custom 3D LUT Design Data", "a"}, {"Slate Info", "s"}, {"Custom 3D LUT Design Data", "b"}};
         },
         R"({"custom3dLutDesignData":["a","b"],"slateInfo":"s"})"},
        {"ancillary-device texts travel as an array",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.failedJsonStrings = {{"Ancillary Device", "p"},
                                                            {"Ancillary Device", "q"}};
         },
         R"({"ancillaryDevice":["p","q"]})"},
    };
    for (const auto& c : cases) {
        StaticMetadata m;
        // Needed before edit runs, as one of the cases adds to m.color.
        addEmptyCameraSets(m);
        c.edit(m);
        const json tree = SimpleJsonMetadataConverter::toNlohmannJson(m);
        if (c.invalidSets) {
            // The null default makes a missing member fail the comparison for this case instead of
            // throwing and ending the loop.
            EXPECT_EQ(tree.value("invalidSets", json()), json::parse(c.invalidSets)) << c.what;
        } else {
            EXPECT_FALSE(tree.contains("invalidSets")) << c.what;
        }
    }
}

TEST(SimpleJsonMetadataConverterTest, StaticMetadataReadsBack) {
    const StaticMetadata m = richStatic();
    const std::string text = SimpleJsonMetadataConverter::toJson(m);
    const json tree = json::parse(text);
    EXPECT_EQ(tree["lensDevice"]["lensMake"], "Optica");
    EXPECT_EQ(tree["ancillaryDevice"].size(), 1u);
    // Static metadata written without frames leaves the member out; it isn't written as null.
    EXPECT_FALSE(tree.contains("frameBased"));

    StaticMetadata read;
    SimpleJsonMetadataConverter::toStaticMetadata(text, read);
    EXPECT_EQ(read, m);

    // An entry holding both LUT-design parts comes back as two entries, one with each part, after
    // what the caller's record already held.
    StaticMetadata paired;
    addEmptyCameraSets(paired);
    paired.color->lut3DDesign.push_back({videoParameters(1.0), designData("both")});
    StaticMetadata into;
    addEmptyCameraSets(into);
    into.color->lut3DDesign.push_back({videoParameters(2.0), std::nullopt});
    SimpleJsonMetadataConverter::toStaticMetadata(SimpleJsonMetadataConverter::toJson(paired), into);
    // One entry was there before and the pair adds two: the parameters part at index 1, the custom
    // part at index 2.
    ASSERT_EQ(into.color->lut3DDesign.size(), 3u);
    EXPECT_EQ(into.color->lut3DDesign[1].lut3DDesignZORVVideoParamsV2, videoParameters(1.0));
    EXPECT_FALSE(into.color->lut3DDesign[1].lut3DDesignCustom.has_value());
    EXPECT_EQ(into.color->lut3DDesign[2].lut3DDesignCustom, designData("both"));
    EXPECT_FALSE(into.color->lut3DDesign[2].lut3DDesignZORVVideoParamsV2.has_value());

    // Members the document lacks keep the caller's values; odd "invalidSets" values are ignored.
    json bare = SimpleJsonMetadataConverter::toNlohmannJson(StaticMetadata{});
    bare["invalidSets"] = json::parse(R"({"cameraDevice":5,"slateInfo":"kept"})");
    StaticMetadata keep;
    keep.audio = Recording::Audio{};
    keep.descriptiveMetadataSets.lensDevice = Optic::LensDevice{};
    SimpleJsonMetadataConverter::toStaticMetadata(bare.dump(), keep);
    EXPECT_TRUE(keep.audio.has_value());
    EXPECT_TRUE(keep.descriptiveMetadataSets.lensDevice.has_value());
    // The number under cameraDevice leaves no pair, while the slateInfo text returns under its set
    // name "Slate Info".
    EXPECT_EQ(keep.descriptiveMetadataSets.failedJsonStrings,
              (std::vector<std::pair<std::string, std::string>>{{"Slate Info", "kept"}}));
    // Here the whole member has the wrong type, not just one value inside it, and reading still
    // succeeds.
    bare["invalidSets"] = 3;
    EXPECT_NO_THROW(SimpleJsonMetadataConverter::toStaticMetadata(bare.dump(), keep));
}

TEST(SimpleJsonMetadataConverterTest, FramesWriteAndReadBack) {
    const auto f = frames();
    const json array = SimpleJsonMetadataConverter::toNlohmannJson(f);
    ASSERT_TRUE(array.is_array());
    // Frame 0 has a timecode and no ptpTimestamp, so one of these members appears and the other is
    // left out.
    EXPECT_EQ(keys(array[0]),
              (std::vector<std::string>{"checksumDynamic", "filter", "frameNo", "lensState", "pitch",
                                        "positional", "sensorState", "timecode", "whiteBalance"}));
    // The fields are written last to first: 1, 2, 3, 4 becomes 04:03:02:01.
    EXPECT_EQ(array[0]["timecode"], "04:03:02:01");
    EXPECT_EQ(array[1]["ptpTimestamp"], json::parse(R"({"nanoSeconds":7,"seconds":1700000000})"));
    EXPECT_EQ(array[2]["frameNo"], 12);

    const std::string text = SimpleJsonMetadataConverter::toJson(StaticMetadata{}, f);
    EXPECT_EQ(SimpleJsonMetadataConverter::toDynamicMetadata(text), f);
    // A document with just frames and header has no static members, yet the frame reader accepts
    // it and gives the same records.
    const std::string framesOnly = SimpleJsonMetadataConverter::toJson(f, IoFormat::ZorvJsonHeader{});
    EXPECT_EQ(keys(json::parse(framesOnly)), (std::vector<std::string>{"frameBased", "zorvJsonHeader"}));
    EXPECT_EQ(SimpleJsonMetadataConverter::toDynamicMetadata(framesOnly), f);

    // By frame number, not by position; an unknown number leaves the record as it was.
    DynamicMetadata one;
    SimpleJsonMetadataConverter::toDynamicMetadata(text, 11, one);
    EXPECT_EQ(one, f[1]);
    DynamicMetadata untouched;
    untouched.pitch = 77;
    // 1 is a valid index but no frame's number. A lookup by position would overwrite the record
    // with frame 11.
    SimpleJsonMetadataConverter::toDynamicMetadata(text, 1, untouched);
    EXPECT_EQ(untouched, [] {
        DynamicMetadata d;
        d.pitch = 77;
        return d;
    }());

    // No frames: null everywhere, and an empty list on reading.
    EXPECT_TRUE(SimpleJsonMetadataConverter::toNlohmannJson(std::vector<DynamicMetadata>{}).is_null());
    const std::string none =
        SimpleJsonMetadataConverter::toJson(StaticMetadata{}, std::vector<DynamicMetadata>{});
    EXPECT_TRUE(json::parse(none).at("frameBased").is_null());
    EXPECT_TRUE(SimpleJsonMetadataConverter::toDynamicMetadata(none).empty());

    // A frame without checksum: null, read back present and empty.
    auto noChecksum = f;
    noChecksum[0].checksumDynamic.reset();
    const std::string nullText = SimpleJsonMetadataConverter::toJson(noChecksum, IoFormat::ZorvJsonHeader{});
    EXPECT_TRUE(json::parse(nullText)["frameBased"][0]["checksumDynamic"].is_null());
    // Absence isn't kept: a missing checksum comes back as a present, default one, so code that
    // reads this form can't tell the two apart.
    EXPECT_EQ(SimpleJsonMetadataConverter::toDynamicMetadata(nullText)[0].checksumDynamic,
              Recording::ChecksumDynamic{});
}

TEST(SimpleJsonMetadataConverterTest, StringShortening) {
    StaticMetadata m;
    m.zorvJsonHeader.mxfFileName = "abcdefghijklmnopqrst"; // 20 bytes
    // This text is written inside an array, so the case also shows that shortening reaches strings
    // below the top levels.
    m.descriptiveMetadataSets.failedJsonStrings = {{"Custom 3D LUT Design Data", "0123456789abcdefghij"}};
    auto f = frames();
    f[0].sensorState->exposureTime = "ABCDEFGHIJKLMNOPQRST";
    // With a limit of 16, a string of 20 bytes keeps its first 4 and last 4 around a marker of 5
    // characters, 13 in all. The limit applies to the header, the invalid sets and the frames
    // alike.
    const json doc = json::parse(SimpleJsonMetadataConverter::toJson(m, f, 16));
    EXPECT_EQ(doc["zorvJsonHeader"]["mxfFileName"], "abcd[...]qrst");
    EXPECT_EQ(doc["invalidSets"]["custom3dLutDesignData"][0], "0123[...]ghij");
    EXPECT_EQ(doc["frameBased"][0]["sensorState"]["exposureTime"], "ABCD[...]QRST");
    EXPECT_EQ(SimpleJsonMetadataConverter::toNlohmannJson(m, 16)["zorvJsonHeader"]["mxfFileName"],
              "abcd[...]qrst");
    // The frames-and-header document is never shortened.
    const json framesOnly = json::parse(SimpleJsonMetadataConverter::toJson(f, m.zorvJsonHeader));
    EXPECT_EQ(framesOnly["zorvJsonHeader"]["mxfFileName"], "abcdefghijklmnopqrst");
}

TEST(SimpleJsonMetadataConverterTest, WriterErrors) {
    StaticMetadata m;
    // 9 is cast in to stand for a checksum type the writer has no text for, which makes it throw
    // while it builds the tree.
    m.checksumStatic.checksumType = static_cast<Recording::ImageChecksumType>(9);
    const auto tree = catchError([&] { (void)SimpleJsonMetadataConverter::toNlohmannJson(m); });
    EXPECT_EQ(tree.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_EQ(std::string(tree.msg()), "Failed to create json: This should not happen");
    // The same failure through toJson carries that method's own prefix, without the prefix of the
    // tree method nested inside it.
    const auto text = catchError([&] { (void)SimpleJsonMetadataConverter::toJson(m); });
    EXPECT_EQ(text.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_EQ(std::string(text.msg()), "Failed to create json string: This should not happen");

    StaticMetadata broken;
    // The byte 0xFF can't occur in UTF-8. nlohmann::json holds such a string and throws when it is
    // dumped, so this reaches the step from tree to text.
    broken.zorvJsonHeader.software = "\xFF";
    const auto utf8 = catchError([&] { (void)SimpleJsonMetadataConverter::toJson(broken); });
    EXPECT_EQ(utf8.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_TRUE(startsWith(utf8.msg(), "Failed to create json string: ")) << utf8.msg();
}

TEST(SimpleJsonMetadataConverterTest, ReaderErrors) {
    // The cases below each damage a fresh parse of this text, except the second, which removes one
    // more member from the first one's document.
    const std::string good = SimpleJsonMetadataConverter::toJson(StaticMetadata{}, frames());
    StaticMetadata out;

    json noClipInfo = json::parse(good);
    noClipInfo.erase("clipInfo");
    const auto missing =
        catchError([&] { SimpleJsonMetadataConverter::toStaticMetadata(noClipInfo.dump(), out); });
    EXPECT_EQ(missing.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(missing.msg(), "Error parsing StaticMetadata from Json file:\n")) << missing.msg();
    // The default records break their schemas, so the schema findings explain the failure.
    EXPECT_TRUE(startsWith(missing.msg(), "Error parsing StaticMetadata from Json file:\nNode '<root>"))
        << missing.msg();

    // Without "frameBased" the document check fails first and its error is reported.
    noClipInfo.erase("frameBased");
    const auto check =
        catchError([&] { SimpleJsonMetadataConverter::toStaticMetadata(noClipInfo.dump(), out); });
    EXPECT_EQ(check.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(check.msg(), "Error validating JSON clip based metadata: ")) << check.msg();
    // Text that isn't JSON at all is reported under the same prefix as a document that fails its
    // check, so the prefix alone doesn't tell the two apart.
    const auto notJson = catchError([&] { SimpleJsonMetadataConverter::toStaticMetadata("[1,", out); });
    EXPECT_TRUE(startsWith(notJson.msg(), "Error validating JSON clip based metadata: ")) << notJson.msg();

    // A descriptive set whose reader fails is reported as such and stays present with what was read.
    json badLens = json::parse(good);
    // The length is text where the reader fails on it, while the model is fine. The message names
    // the path of the bad member.
    badLens["lensConverter"] = json::parse(R"({"converterModel":"X","converterPhysicalLength":"long"})");
    StaticMetadata partly;
    const auto lens =
        catchError([&] { SimpleJsonMetadataConverter::toStaticMetadata(badLens.dump(), partly); });
    EXPECT_EQ(lens.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_NE(std::string(lens.msg()).find("Node '<root>[converterPhysicalLength]'"), std::string::npos)
        << lens.msg();
    // A failed read isn't rolled back: the caller's record may already hold part of the document
    // when the exception arrives.
    EXPECT_TRUE(partly.descriptiveMetadataSets.lensConverter.has_value());

    json badFrame = json::parse(good);
    // Index 1 is the frame numbered 11, so reading all frames and reading frame 11 alone both meet
    // the damage.
    badFrame["frameBased"][1]["whiteBalance"].erase("whiteBalanceTint");
    const auto all =
        catchError([&] { (void)SimpleJsonMetadataConverter::toDynamicMetadata(badFrame.dump()); });
    EXPECT_EQ(all.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(all.msg(), "Error parsing DynamicMetadata from Json file:\n")) << all.msg();
    DynamicMetadata one;
    const auto single =
        catchError([&] { SimpleJsonMetadataConverter::toDynamicMetadata(badFrame.dump(), 11, one); });
    EXPECT_EQ(single.errorCode(), ErrorCode::INVALID_FORMAT);
    // The single-frame reader follows its prefix with a space, where the reader of all frames puts
    // a line break.
    EXPECT_TRUE(startsWith(single.msg(), "Error parsing DynamicMetadata from Json file: ")) << single.msg();
    json noFrames = json::parse(good);
    // A removed "frameBased" is an error, unlike the null that an empty frame list writes, which
    // reads back as no frames.
    noFrames.erase("frameBased");
    const auto absent =
        catchError([&] { (void)SimpleJsonMetadataConverter::toDynamicMetadata(noFrames.dump()); });
    EXPECT_TRUE(startsWith(absent.msg(), "Error validating JSON clip based metadata: ")) << absent.msg();
}
