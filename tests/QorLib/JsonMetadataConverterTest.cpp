// The metadata-extraction JSON document: exact text form, the three writers' shapes, invalid
// UTF-8 and string shortening, reading static metadata and frames back, and the reader errors.
#include "Metadata/JsonMetadataConverter.h"
#include "ErrorCapture.h"
#include "Logger.h"
#include "Result.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;
using QorLib::Testing::catchError;
using QorLib::Testing::startsWith;

namespace {

// Keeps a copy of each log message with its level, in arrival order, so a test can check both the
// number of warnings and their text. The message pointer is copied into a std::string, so the
// caller's buffer need not outlive the call. The last two arguments are dropped.
struct RecordingListener : ILogListener {
    std::vector<std::pair<LogLevel, std::string>> lines;
    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        lines.emplace_back(level, message);
    }
};

// Installs its own listener for the length of a scope. The member is constructed before the
// constructor body and destroyed after the destructor body, so the global pointer never refers to
// a dead listener. Leaving the scope sets the global listener to null instead of putting an
// earlier one back, so two of these must not be nested.
struct ListenerScope {
    RecordingListener listener;
    ListenerScope() { setGlobalLogListener(&listener); }
    ~ListenerScope() { setGlobalLogListener(nullptr); }
};

// Builds the clip that most tests start from. The exact contents matter: they yield eleven
// clip-based sets and eight descriptive sets, and several tests address those sets by index.
// Adding or removing a set here shifts the indices used further down.
StaticMetadata richStatic() {
    StaticMetadata m;
    // Has to run first: sensorDevice and color are optionals, and the lines below write through
    // them with the arrow operator, which is undefined on an empty optional.
    addEmptyCameraSets(m);
    m.zorvJsonHeader = {"2026-12-16T10:00:00Z",
                        "https://schemas.zorv.example/x",
                        "A001C003.mxf",
                        "Linux",
                        "qor-cmd",
                        "1.2.3"};
    m.sensorDevice->sensorName = "SENVA IV";
    m.clipInfo.clipUMID = "A001C003";
    m.projectRate = {true, "30000/1001"};
    m.checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c;
    m.audio = Recording::Audio{24, 2, "PCM", std::nullopt, 48000};
    auto& d = m.descriptiveMetadataSets;
    d.cameraDevice = Camera::CameraDevice{"ZORV ONE", "1234", std::nullopt, std::nullopt, std::nullopt};
    Optic::AncillaryDevice first;
    first.ancDeviceID = "anc-1";
    Optic::AncillaryDevice second;
    second.ancDeviceID = "anc-2";
    second.ancDeviceName = "Follow focus";
    // Two devices under one set name check that a list is written as one set per element and that
    // the order survives reading back.
    d.ancillaryDevice = {first, second};
    Processing::Custom3DLutDesignData design;
    design.lut3DDesignKey = "key";
    design.lut3DDesignValue = {1, 2, 3};
    design.lut3DID = "lut-1";
    Processing::ZorvVideoParametersGen2 parameters;
    parameters.gamma = 0.45;
    // One part per element, as the clip's own descriptive sets give them.
    m.color->lut3DDesign.push_back({std::nullopt, design});
    // This element and the next are equal on purpose. Both must appear in the document and come
    // back as two elements, so neither the writer nor the reader may merge duplicates.
    m.color->lut3DDesign.push_back({parameters, std::nullopt});
    m.color->lut3DDesign.push_back({parameters, std::nullopt});
    // The first text is already laid out with four-space indentation because the reader prints
    // stored objects that way; any other layout would break the comparison of the whole record
    // after a round trip. The second is not JSON at all and causes the single warning the
    // round-trip test counts.
    d.failedJsonStrings = {{"Lens Device", "{\n    \"lensMake\": 42\n}"}, {"Slate Info", "not json"}};
    return m;
}

// Gives two deliberately uneven frames: the first has a checksum, a PTP timestamp and a timecode,
// the second has neither timestamp nor timecode. The order matters, because the list of schema
// URIs depends on what the first frame holds.
std::vector<DynamicMetadata> twoFrames() {
    std::vector<DynamicMetadata> frames(2);
    for (auto& frame : frames)
        addEmptyCaptureSets(frame);
    frames[0].frameNo = 0;
    frames[0].whiteBalance = {5600, -0.25};
    frames[0].checksumDynamic = Recording::ChecksumDynamic{0x12345678u, std::nullopt};
    frames[0].ptpTimestamp = Recording::PtpTimestamp{500, 1700000000};
    // The members run from the smallest unit to the largest, so 4, 3, 2, 1 is written as
    // "01:02:03:04".
    frames[0].timecode = Recording::Timecode{4, 3, 2, 1};
    frames[1].frameNo = 1;
    // A checksum record that is present but empty is written as an empty object, whereas an absent
    // one is written as null. Both forms have to stay distinct for the frames to compare equal
    // after reading.
    frames[1].checksumDynamic = Recording::ChecksumDynamic{};
    return frames;
}

// Lists the set names in document order, duplicates included, so one comparison checks presence,
// count and order. Each element must have a metadataSetName, since the const index operator of the
// JSON library requires an existing key, and a value that is not text throws on conversion.
std::vector<std::string> names(const json& sets) {
    std::vector<std::string> out;
    for (const auto& set : sets)
        out.push_back(set["metadataSetName"]);
    return out;
}

} // namespace

TEST(JsonMetadataConverterTest, DocumentTextIsSortedIndentedAndStable) {
    const StaticMetadata m = richStatic();
    const std::string text = JsonMetadataConverter::toJson(m);
    // Two conversions of the same record must give identical bytes, so nothing such as the current
    // time may enter the text.
    EXPECT_EQ(text, JsonMetadataConverter::toJson(m));
    // Keys are in alphabetical order at both levels: clipBasedMetadataSets precedes
    // descriptiveMetadataSets, frameBasedMetadata and zorvJsonHeader, and metadataSetName precedes
    // the payload and schema members. The header therefore comes last in the text.
    EXPECT_TRUE(startsWith(text,
                           "{\n    \"clipBasedMetadataSets\": [\n        {\n            \"metadataSetName\": "
                           "\"Sensor Device\",\n"))
        << text.substr(0, 200);
    // Guards the next line, where size() - 3 would wrap around to a huge position for a shorter
    // text and substr would throw.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);

    const json doc = json::parse(text);
    EXPECT_EQ(doc.size(), 4u);
    EXPECT_EQ(doc["zorvJsonHeader"]["mxfFileName"], "A001C003.mxf");
    // The sets form an array, so their order comes from the writer and not from key sorting. Other
    // tests rely on these positions: 0 is Sensor Device, 2 Clip Info, 4 Project Rate, 5 Checksum
    // Static, 6 Color and 9 White Balance.
    EXPECT_EQ(names(doc["clipBasedMetadataSets"]),
              (std::vector<std::string>{"Sensor Device", "Sensor State", "Clip Info", "Image Size",
                                        "Project Rate", "Checksum Static", "Color", "Processing", "Texture",
                                        "White Balance", "Audio"}));
    EXPECT_EQ(doc["clipBasedMetadataSets"][0]["metadataSetSchemaUri"],
              JsonSchemaLookup::sensorDeviceSchema());
    EXPECT_EQ(doc["clipBasedMetadataSets"][4]["metadataSetPayload"],
              json::parse(R"({"dropframe":true,"timebase":"30000/1001"})"));
    // A set whose record writes no member still carries an empty payload object; the camera's sets a clip
    // does not carry are left out.
    StaticMetadata bare;
    // With no camera sets the positions move up: Checksum Static is at 3 here, not at 5 as in the
    // full clip.
    const json bareDoc = json::parse(JsonMetadataConverter::toJson(bare));
    EXPECT_EQ(names(bareDoc["clipBasedMetadataSets"]),
              (std::vector<std::string>{"Clip Info", "Image Size", "Project Rate", "Checksum Static"}));
    EXPECT_EQ(bareDoc["clipBasedMetadataSets"][3]["metadataSetPayload"], json::object());
    EXPECT_EQ(bareDoc["descriptiveMetadataSets"], json::array());

    // Stored texts are not gathered at the end. The Lens Device and Slate Info texts take the
    // places of those sets, ahead of the 3D LUT sets. The three lut3DDesign elements then give one
    // set each, because each holds only one of its two parts.
    EXPECT_EQ(names(doc["descriptiveMetadataSets"]),
              (std::vector<std::string>{"Camera Device", "Ancillary Device", "Ancillary Device",
                                        "Lens Device", "Slate Info", "Custom 3D LUT Design Data",
                                        "ZORV Video Parameters Gen2", "ZORV Video Parameters Gen2"}));
    // Index 3 is the stored Lens Device text. It parses as an object, so it is embedded as JSON
    // under originalPayload, with the number 42 as it was, and no metadataSetPayload is written
    // next to it.
    const json& lens = doc["descriptiveMetadataSets"][3];
    EXPECT_FALSE(lens.contains("metadataSetPayload"));
    EXPECT_EQ(lens["originalPayload"],
              json::parse(R"({"content":{"lensMake":42},"contentType":"application/json"})"));
    // Text that does not parse is carried as a plain JSON string, so it is still there for a
    // reader to recover.
    EXPECT_EQ(doc["descriptiveMetadataSets"][4]["originalPayload"]["content"], "not json");
}

// The overloads take a clip, frames with a header, or a clip with frames. All of them write the
// same top-level members and leave the parts they were not given as empty arrays or objects, so a
// consumer finds the same structure each time.
TEST(JsonMetadataConverterTest, ShapesOfTheThreeWriters) {
    const StaticMetadata m = richStatic();
    const auto frames = twoFrames();
    const json staticOnly = json::parse(JsonMetadataConverter::toJson(m));
    EXPECT_EQ(staticOnly["frameBasedMetadata"], json::parse(R"({"frames":[],"schemaUris":{}})"));

    const json framesOnly = json::parse(JsonMetadataConverter::toJson(frames, m.zorvJsonHeader));
    EXPECT_EQ(framesOnly["clipBasedMetadataSets"], json::array());
    EXPECT_EQ(framesOnly["descriptiveMetadataSets"], json::array());
    EXPECT_EQ(framesOnly["zorvJsonHeader"]["software"], "qor-cmd");

    const json full = json::parse(JsonMetadataConverter::toJson(m, frames));
    EXPECT_EQ(full["clipBasedMetadataSets"].size(), 11u);
    const json& fb = full["frameBasedMetadata"];
    // Seven is made up of Checksum Dynamic, Lens State and Positional, which are listed even for
    // bare frames, plus Filter, Sensor State, White Balance and the PTP timestamp, which are
    // listed because the first frame has them.
    EXPECT_EQ(fb["schemaUris"].size(), 7u); // the first frame has a PTP timestamp
    EXPECT_EQ(fb["schemaUris"]["Lens State"], JsonSchemaLookup::lensStateSchema());
    const json& f0 = fb["frames"][0];
    EXPECT_EQ(f0["timecode"], "01:02:03:04");
    EXPECT_EQ(f0["frameBasedMetadataSets"]["Precision Time Protocol (PTP) Timestamp"],
              json::parse(R"({"nanoSeconds":500,"seconds":1700000000})"));
    EXPECT_EQ(f0["frameBasedMetadataSets"]["White Balance"],
              json::parse(R"({"colorTemperature":5600,"whiteBalanceTint":-0.25})"));
    const json& f1 = fb["frames"][1];
    // The second frame lacks these two values and is written without them, even though the PTP
    // schema is listed for the document on account of the first frame.
    EXPECT_FALSE(f1.contains("timecode"));
    EXPECT_FALSE(f1["frameBasedMetadataSets"].contains("Precision Time Protocol (PTP) Timestamp"));
    EXPECT_EQ(f1["frameBasedMetadataSets"]["Checksum Dynamic"], json::object());

    // Removing both values from the first frame shows that they are treated differently: the
    // checksum stays as a null member and keeps its schema entry, while the timestamp loses its
    // entry and the count falls from seven to six.
    auto noChecksum = twoFrames();
    noChecksum[0].checksumDynamic.reset();
    noChecksum[0].ptpTimestamp.reset();
    const json fb2 = json::parse(JsonMetadataConverter::toJson(noChecksum, {}))["frameBasedMetadata"];
    EXPECT_TRUE(fb2["frames"][0]["frameBasedMetadataSets"]["Checksum Dynamic"].is_null());
    EXPECT_EQ(fb2["schemaUris"].size(), 6u);
}

// Writes a clip with its frames and requires the readers to return equal records. Then it checks
// how the two frame readers differ: one builds a new list, the other fills a record the caller
// owns and leaves alone whatever the document does not mention.
TEST(JsonMetadataConverterTest, StaticMetadataAndFramesReadBack) {
    // Has to be in place before toJson, because the warning is raised while the stored texts are
    // being written, not while they are read.
    ListenerScope logs;
    const StaticMetadata m = richStatic();
    const auto frames = twoFrames();
    const std::string text = JsonMetadataConverter::toJson(m, frames);
    // The text that is no JSON was kept as text, with a warning.
    ASSERT_EQ(logs.listener.lines.size(), 1u);
    EXPECT_EQ(logs.listener.lines[0].first, LogLevel::Warning);
    EXPECT_TRUE(startsWith(logs.listener.lines[0].second, "[QorLib] The json string is not valid json:  "));

    // Starts without any camera sets, so equality with the source proves that the reader creates
    // the optional sets itself.
    StaticMetadata read;
    JsonMetadataConverter::toStaticMetadata(text, read);
    EXPECT_EQ(read, m);
    EXPECT_EQ(JsonMetadataConverter::toDynamicMetadata(text), frames);

    DynamicMetadata one;
    // The index is the zero-based position in the frames array. It happens to equal frameNo in
    // this fixture.
    JsonMetadataConverter::toDynamicMetadata(text, 1, one);
    EXPECT_EQ(one, frames[1]);
    // The indexed reader does not clear: a timecode the frame lacks stays.
    one.timecode = Recording::Timecode{9, 9, 9, 9};
    JsonMetadataConverter::toDynamicMetadata(text, 1, one);
    EXPECT_EQ(one.timecode, (Recording::Timecode{9, 9, 9, 9}));

    // A frame without checksum or PTP timestamp is written without them (the checksum as null)
    // and reads back without them; the indexed reader keeps what its record held.
    auto without = twoFrames();
    without[0].checksumDynamic.reset();
    without[0].ptpTimestamp.reset();
    const std::string withoutText = JsonMetadataConverter::toJson(without, {});
    EXPECT_EQ(JsonMetadataConverter::toDynamicMetadata(withoutText), without);
    // Filled from a frame that has both values, then read from a document where the checksum is
    // null and the timestamp is missing. Neither form may reset the member, so a caller reusing
    // one record across frames has to clear it first.
    DynamicMetadata reused = frames[0];
    JsonMetadataConverter::toDynamicMetadata(withoutText, 0, reused);
    EXPECT_EQ(reused.checksumDynamic, frames[0].checksumDynamic);
    EXPECT_EQ(reused.ptpTimestamp, frames[0].ptpTimestamp);
}

// Each camera set and capture set a clip does not carry is left out of the document (the document requires
// none of them; frames list a capture set's schema only when the first frame has it) and reads back absent,
// everything else as it was. A creation time that is not there is the empty text the clip-info set requires.
TEST(JsonMetadataConverterTest, SetsAClipDoesNotCarryAreLeftOutAndReadBackAbsent) {
    // One row per optional set. The two flags are needed because a set name can occur in both
    // halves of the document: dropping the clip's "Sensor State" must leave the one in the frames
    // untouched, and the reverse.
    struct Case {
        const char* name;
        std::function<void(StaticMetadata&, std::vector<DynamicMetadata>&)> drop;
        // What the document still has of that name: "Sensor State" and "White Balance" name a clip-based
        // set and a frame's set each.
        bool inClip, inFrames;
    };
    // Turns a pointer to a member into a function that resets this member. The parameter is auto
    // because each set has its own optional type; std::function then gives the results one common
    // type for the table.
    const auto clip = [](auto member) {
        return [member](StaticMetadata& m, std::vector<DynamicMetadata>&) { (m.*member).reset(); };
    };
    // Resets the member in every frame, not just the first. If only the first lost it, the later
    // frames would still carry the set while its schema went unlisted.
    const auto frame = [](auto member) {
        return [member](StaticMetadata&, std::vector<DynamicMetadata>& frames) {
            for (auto& f : frames)
                (f.*member).reset();
        };
    };
    const Case cases[] = {
        {"Sensor Device", clip(&StaticMetadata::sensorDevice), false, false},
        {"Sensor State", clip(&StaticMetadata::sensorState), false, true},
        {"Color", clip(&StaticMetadata::color), false, false},
        {"Processing", clip(&StaticMetadata::processing), false, false},
        {"Texture", clip(&StaticMetadata::texture), false, false},
        {"White Balance", clip(&StaticMetadata::whiteBalance), false, true},
        {"Filter", frame(&DynamicMetadata::filter), false, false},
        {"Sensor State", frame(&DynamicMetadata::sensorState), true, false},
        {"White Balance", frame(&DynamicMetadata::whiteBalance), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.inFrames || !c.inClip ? " (clip)" : " (frames)"));
        StaticMetadata m = richStatic();
        // Has to come before drop, since the Color row empties m.color and the arrow operator
        // would then be undefined.
        m.color->lut3DDesign.clear(); // designs make the colour set they belong to
        std::vector<DynamicMetadata> frames = twoFrames();
        c.drop(m, frames);
        const std::string text = JsonMetadataConverter::toJson(m, frames);
        const json doc = json::parse(text);
        const auto clipSets = names(doc["clipBasedMetadataSets"]);
        // Counts instead of searching, so a set written twice fails as well as one that is
        // missing.
        EXPECT_EQ(std::count(clipSets.begin(), clipSets.end(), c.name), c.inClip ? 1 : 0);
        for (const auto& f : doc["frameBasedMetadata"]["frames"])
            EXPECT_EQ(f["frameBasedMetadataSets"].contains(c.name), c.inFrames);
        EXPECT_EQ(doc["frameBasedMetadata"]["schemaUris"].contains(c.name), c.inFrames);

        StaticMetadata read;
        JsonMetadataConverter::toStaticMetadata(text, read);
        // Compares the whole record, which catches both a dropped set that comes back as an empty
        // one and damage to any other set.
        EXPECT_EQ(read, m);
        EXPECT_EQ(JsonMetadataConverter::toDynamicMetadata(text), frames);
    }

    // Nothing of the camera's at all, as another writer's clip: the clip's own sets, the frames' position and
    // lens, and no creation time.
    StaticMetadata bare;
    bare.clipInfo.clipUMID = "A001C003";
    std::vector<DynamicMetadata> plain(2);
    plain[1].frameNo = 1;
    const std::string text = JsonMetadataConverter::toJson(bare, plain);
    const json doc = json::parse(text);
    EXPECT_EQ(names(doc["clipBasedMetadataSets"]),
              (std::vector<std::string>{"Clip Info", "Image Size", "Project Rate", "Checksum Static"}));
    EXPECT_EQ(doc["clipBasedMetadataSets"][0]["metadataSetPayload"]["clipCreationTime"], "");
    // Checksum Dynamic is null because a default frame has no checksum, while Lens State and
    // Positional are empty objects: those two are written even when they have nothing to say.
    EXPECT_EQ(doc["frameBasedMetadata"]["frames"][0]["frameBasedMetadataSets"],
              json::parse(R"({"Checksum Dynamic":null,"Lens State":{},"Positional":{}})"));
    // The three entries match the three members above; a null checksum still has its schema
    // listed.
    EXPECT_EQ(doc["frameBasedMetadata"]["schemaUris"].size(), 3u);
    StaticMetadata read;
    JsonMetadataConverter::toStaticMetadata(text, read);
    EXPECT_EQ(read, bare);
    EXPECT_EQ(JsonMetadataConverter::toDynamicMetadata(text), plain);
}

TEST(JsonMetadataConverterTest, OriginalPayloadForms) {
    // Each row reads a stored form and writes it again. contentText and hasContentMembers say
    // which of the two places the content lands in; at most one of them is filled.
    struct Case {
        const char* stored;
        std::optional<std::string> contentText;
        bool hasContentMembers;
        const char* writtenBack;
    };
    // A string becomes contentText and an object with members becomes content. An empty object and
    // null both leave the two places empty, so they can no longer be told apart and are written
    // back without a content member.
    const Case cases[] = {
        {R"({"content":"raw text","contentType":"application/json"})", "raw text", false,
         R"({"content":"raw text","contentType":"application/json"})"},
        {R"({"content":{},"contentType":"application/json"})", std::nullopt, false,
         R"({"contentType":"application/json"})"},
        {R"({"content":null,"contentType":"application/json"})", std::nullopt, false,
         R"({"contentType":"application/json"})"},
        {R"({"content":{"a":1},"contentType":"application/json"})", std::nullopt, true,
         R"({"content":{"a":1},"contentType":"application/json"})"},
    };
    for (const auto& c : cases) {
        const auto payload = json::parse(c.stored).get<IoFormat::OriginalPayloadOptional>();
        EXPECT_EQ(payload.contentText, c.contentText) << c.stored;
        EXPECT_EQ(!payload.content.empty(), c.hasContentMembers) << c.stored;
        EXPECT_EQ(json(payload), json::parse(c.writtenBack)) << c.stored;
    }
    // Content of another kind, here a number, fits neither place and fails instead of being turned
    // into text.
    EXPECT_THROW(
        (void)json::parse(R"({"content":5,"contentType":"x"})").get<IoFormat::OriginalPayloadOptional>(),
        json::type_error);
    // contentType is required, unlike content, so its absence is reported as a missing key.
    EXPECT_THROW((void)json::parse(R"({"content":"x"})").get<IoFormat::OriginalPayloadOptional>(),
                 json::out_of_range);
    // An optional payload given as null is absent; a required name given as null fails.
    const auto set =
        json::parse(R"({"metadataSetName":"Slate Info","metadataSetPayload":null,"metadataSetSchemaUri":""})")
            .get<IoFormat::DescriptiveMetadataSet>();
    EXPECT_FALSE(set.metadataSetPayload.has_value());
    EXPECT_THROW((void)json::parse(R"({"metadataSetName":null,"metadataSetSchemaUri":""})")
                     .get<IoFormat::DescriptiveMetadataSet>(),
                 json::type_error);
}

// Checks that one damaged string does not cost the caller the whole document: the bad bytes are
// replaced, the rest is written, and the problem is reported only through the log.
TEST(JsonMetadataConverterTest, InvalidUtf8IsReplacedWithAWarning) {
    StaticMetadata m;
    // 0xC3 opens a two-byte sequence, but 0x28 is an ordinary "(" and cannot continue it. The
    // literal is split in two because B is a hexadecimal digit and would otherwise be taken as
    // part of the escape.
    m.clipInfo.clipUMID = "A\xC3\x28"
                          "B";
    {
        // Limited to the inner braces so that the listener is unregistered again before the calls
        // below, which check the case without one.
        ListenerScope logs;
        const std::string text = JsonMetadataConverter::toJson(m);
        // Only the stray 0xC3 becomes the three bytes EF BF BD, which encode U+FFFD. The "(" after
        // it is valid and must be kept.
        EXPECT_NE(text.find("A\xEF\xBF\xBD(B"), std::string::npos);
        // The replacement path must still end the document with the same newline as the normal
        // path.
        EXPECT_EQ(text.back(), '\n');
        ASSERT_EQ(logs.listener.lines.size(), 1u);
        EXPECT_EQ(logs.listener.lines[0].first, LogLevel::Warning);
        const std::string& line = logs.listener.lines[0].second;
        EXPECT_TRUE(startsWith(line, "[QorLib] Could not convert metadata structures to json: ")) << line;
        EXPECT_NE(line.find(". Replacing the invalid UTF-8 sequence with 'U+FFFD'."), std::string::npos);
    }
    // Without a listener the replacement happens silently.
    EXPECT_NO_THROW((void)JsonMetadataConverter::toJson(std::vector<DynamicMetadata>{}, m.zorvJsonHeader));
    EXPECT_NO_THROW((void)JsonMetadataConverter::toJson(m));
}

// Uses a limit of 16, which is measured in bytes. A longer value keeps four bytes from each end
// around "[...]", so the result here is at most 13 bytes. Cuts never leave half a character
// behind.
TEST(JsonMetadataConverterTest, StringShortening) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.zorvJsonHeader.mxfFileName = "abcdefghijklmnopqrstuvwxyz"; // 26 bytes
    // Exactly 16 bytes, so it meets the limit without exceeding it and stays whole.
    m.zorvJsonHeader.software = "exactly16bytes!!";
    // One byte plus eight two-byte characters make 17 bytes, over the limit although there are
    // only nine characters. The first four bytes end halfway through the second two-byte
    // character, so the head shrinks to three bytes; the last four are two whole characters.
    m.zorvJsonHeader.osVersion =
        "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"; // cut inside a character
    const json doc = json::parse(JsonMetadataConverter::toJson(m, 16));
    EXPECT_EQ(doc["zorvJsonHeader"]["mxfFileName"], "abcd[...]wxyz");
    EXPECT_EQ(doc["zorvJsonHeader"]["software"], "exactly16bytes!!");
    EXPECT_EQ(doc["zorvJsonHeader"]["osVersion"], "a\xC3\xA4[...]\xC3\xA4\xC3\xA4");
    const std::string uri = JsonSchemaLookup::sensorDeviceSchema();
    // The expected value below assumes that the URI is shortened, which only holds if it is longer
    // than the limit.
    ASSERT_GT(uri.size(), 16u);
    EXPECT_EQ(doc["clipBasedMetadataSets"][0]["metadataSetSchemaUri"],
              uri.substr(0, 4) + "[...]" + uri.substr(uri.size() - 4));
    // This key has 21 characters, more than the limit, so it would have been altered if keys were
    // treated like values.
    EXPECT_TRUE(doc.contains("clipBasedMetadataSets")); // keys stay whole

    // The frames-and-header writer never shortens.
    const json framesDoc =
        json::parse(JsonMetadataConverter::toJson(std::vector<DynamicMetadata>{}, m.zorvJsonHeader));
    EXPECT_EQ(framesDoc["zorvJsonHeader"]["mxfFileName"], "abcdefghijklmnopqrstuvwxyz");
}

// An exception raised while building the JSON must reach the caller as the library's own error
// with a fixed prefix, not as the inner exception.
TEST(JsonMetadataConverterTest, WriterFailuresAreJsonErrors) {
    StaticMetadata m;
    // Forces the failure with an enumeration value the writer cannot turn into text.
    m.checksumStatic.checksumType = static_cast<Recording::ImageChecksumType>(9);
    const auto error = catchError([&] { (void)JsonMetadataConverter::toJson(m); });
    EXPECT_EQ(error.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_EQ(std::string(error.msg()), "Failed to create json string: This should not happen");
}

// Both frame readers get the same damaged documents. They agree on the error code for these edits
// but not on the message: the list reader goes on to check the document as a whole after a
// failure, while the indexed reader reports its own parsing error.
TEST(JsonMetadataConverterTest, FrameReaders) {
    const std::string base = JsonMetadataConverter::toJson(twoFrames(), {});
    json doc = json::parse(base);

    // An empty list and null both mean no frames and are not errors, unlike a missing frames
    // member, which is among the broken cases below.
    for (const char* frames : {"[]", "null"}) {
        json empty = doc;
        empty["frameBasedMetadata"]["frames"] = json::parse(frames);
        EXPECT_TRUE(JsonMetadataConverter::toDynamicMetadata(empty.dump()).empty()) << frames;
    }

    json fractional = doc;
    fractional["frameBasedMetadata"]["frames"][1]["frameNo"] = 7.9;
    // A fraction is cut off rather than rounded, so 7.9 gives 7 and not 8, and it is not treated
    // as an error.
    EXPECT_EQ(JsonMetadataConverter::toDynamicMetadata(fractional.dump())[1].frameNo, 7);

    struct Broken {
        const char* what;
        // The indexed reader has to be pointed at the damaged frame.
        std::uint64_t frame; // the frame the edit breaks
        std::function<void(json&)> edit;
    };
    const Broken broken[] = {
        {"frameNo as text", 1, [](json& d) { d["frameBasedMetadata"]["frames"][1]["frameNo"] = "7"; }},
        {"frame without Lens State", 0,
         [](json& d) { d["frameBasedMetadata"]["frames"][0]["frameBasedMetadataSets"].erase("Lens State"); }},
        {"boolean colour temperature", 0,
         [](json& d) {
             // A boolean must be refused here and not read as the number 1.
             d["frameBasedMetadata"]["frames"][0]["frameBasedMetadataSets"]["White Balance"]
              ["colorTemperature"] = true;
         }},
        {"bad timecode", 0, [](json& d) { d["frameBasedMetadata"]["frames"][0]["timecode"] = "1:2:3:4"; }},
        // Numbers no integer holds: the JSON library's own conversion of them is undefined.
        {"frameNo of 1e300", 1, [](json& d) { d["frameBasedMetadata"]["frames"][1]["frameNo"] = 1e300; }},
        {"colour temperature of -1e300", 0,
         [](json& d) {
             // Being far below the range of any integer type, the value has to be caught by a
             // range check before it is converted.
             d["frameBasedMetadata"]["frames"][0]["frameBasedMetadataSets"]["White Balance"]
              ["colorTemperature"] = -1e300;
         }},
        {"no frames member", 0, [](json& d) { d["frameBasedMetadata"].erase("frames"); }},
    };
    for (const auto& b : broken) {
        // Each edit works on a fresh copy, so one damaged case cannot affect the next.
        json bad = doc;
        b.edit(bad);
        const auto all = catchError([&] { (void)JsonMetadataConverter::toDynamicMetadata(bad.dump()); });
        // A document written for frames alone has no clip-based sets, so explaining the failure
        // stops at the document check, whose error is the one reported.
        EXPECT_EQ(all.errorCode(), ErrorCode::INVALID_FORMAT) << b.what;
        EXPECT_TRUE(startsWith(all.msg(), "Error validating JSON clip based metadata: ")) << all.msg();
        EXPECT_NE(std::string(all.msg()).find("No clip based metadata sets in JSON string."),
                  std::string::npos)
            << all.msg();
        DynamicMetadata out;
        const auto one =
            catchError([&] { JsonMetadataConverter::toDynamicMetadata(bad.dump(), b.frame, out); });
        EXPECT_EQ(one.errorCode(), ErrorCode::INVALID_FORMAT) << b.what;
        EXPECT_TRUE(startsWith(one.msg(), "Error parsing DynamicMetadata from Json file: ")) << one.msg();
    }

    DynamicMetadata out;
    // Two frames give the valid indices 0 and 1, so 2 is the first one past the end. The document
    // itself is sound, hence INVALID_VALUE and not INVALID_FORMAT.
    const auto outOfRange = catchError([&] { JsonMetadataConverter::toDynamicMetadata(base, 2, out); });
    EXPECT_EQ(outOfRange.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_TRUE(startsWith(outOfRange.msg(), "Error getting frame with index 2 from JSON: "))
        << outOfRange.msg();
    const auto notJsonOne = catchError([&] { JsonMetadataConverter::toDynamicMetadata("{", 0, out); });
    EXPECT_EQ(notJsonOne.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(notJsonOne.msg(), "Error parsing DynamicMetadata from Json file: "))
        << notJsonOne.msg();

    // The document check's own failures win over the reader's message.
    const auto notJson =
        catchError([] { (void)JsonMetadataConverter::toDynamicMetadata("{ // comment\n}"); });
    // Comments are not accepted as JSON. The list reader answers with JSON_ERROR here, whereas the
    // indexed reader above reports unparsable text as INVALID_FORMAT.
    EXPECT_EQ(notJson.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_TRUE(startsWith(notJson.msg(), "Error parsing JSON: ")) << notJson.msg();
    json withoutSets = doc;
    withoutSets.erase("clipBasedMetadataSets");
    // The frame has to be damaged as well: frames without clip-based sets read normally, and the
    // check that complains about those sets shows up only after a failure.
    withoutSets["frameBasedMetadata"]["frames"][0]["frameNo"] = "x";
    const auto noSets =
        catchError([&] { (void)JsonMetadataConverter::toDynamicMetadata(withoutSets.dump()); });
    EXPECT_EQ(noSets.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(noSets.msg(), "Error validating JSON clip based metadata: ")) << noSets.msg();
    EXPECT_NE(std::string(noSets.msg()).find("No clip based metadata sets in JSON string."),
              std::string::npos)
        << noSets.msg();
}

TEST(JsonMetadataConverterTest, StaticReaderErrors) {
    json doc = json::parse(JsonMetadataConverter::toJson(richStatic()));
    // Removes a required member from index 6. The message must name it, so that the person holding
    // the file can find the gap.
    doc["clipBasedMetadataSets"][6]["metadataSetPayload"].erase("lookApplied"); // Color
    StaticMetadata out;
    const auto error = catchError([&] { JsonMetadataConverter::toStaticMetadata(doc.dump(), out); });
    EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_TRUE(startsWith(error.msg(), "Error parsing StaticMetadata from Json file:\n")) << error.msg();
    EXPECT_NE(std::string(error.msg()).find("lookApplied"), std::string::npos) << error.msg();

    json noHeader = json::parse(JsonMetadataConverter::toJson(StaticMetadata{}));
    // The header is required even when every other part of the document is in order.
    noHeader.erase("zorvJsonHeader");
    EXPECT_EQ(catchError([&] { JsonMetadataConverter::toStaticMetadata(noHeader.dump(), out); }).errorCode(),
              ErrorCode::INVALID_FORMAT);
}

TEST(JsonMetadataConverterTest, DescriptiveSetsAndTheirStoredTexts) {
    ListenerScope logs;
    StaticMetadata m;
    addEmptyCameraSets(m);
    auto& d = m.descriptiveMetadataSets;
    Optic::AncillaryDevice device;
    device.ancDeviceID = "anc-1";
    d.ancillaryDevice = {device, device};
    Processing::Custom3DLutDesignData design;
    design.lut3DID = "lut-1";
    Processing::ZorvVideoParametersGen2 parameters;
    parameters.lut3DID = "lut-1";
    // A single element with both parts. It is written as two sets, so the grouping is lost on the
    // way through the document.
    m.color->lut3DDesign = {{parameters, design}};
    // Mixes the forms a stored text can take: an array, an empty object, an object, broken text, a
    // repeated name and a name the writer does not know.
    d.failedJsonStrings = {{"ZORV Video Parameters Gen2", "[1]"},      {"Lens Device", "{}"},
                           {"Custom 3D LUT Design Data", "{\"a\":1}"}, {"Ancillary Device", "{x"},
                           {"Lens Device", "{\"second\":2}"},          {"Unknown Set", "{}"}};
    const json doc = json::parse(JsonMetadataConverter::toJson(m));
    const json& sets = doc["descriptiveMetadataSets"];
    // Nine sets: two devices and one stored text for Ancillary Device, two stored texts for Lens
    // Device, the design and the parameters from the one element, then a stored text for each of
    // those two. "Unknown Set" is left out of the document.
    EXPECT_EQ(names(sets), (std::vector<std::string>{
                               "Ancillary Device", "Ancillary Device", "Ancillary Device", "Lens Device",
                               "Lens Device", "Custom 3D LUT Design Data", "ZORV Video Parameters Gen2",
                               "ZORV Video Parameters Gen2", "Custom 3D LUT Design Data"}));
    // The stored "{}" has no members, so no content is written. The reader turns that back into
    // "{}", as the list further down shows.
    EXPECT_EQ(sets[3]["originalPayload"], json::parse(R"({"contentType":"application/json"})"));
    EXPECT_EQ(sets[7]["originalPayload"]["content"], "[1]");
    EXPECT_EQ(sets[2]["originalPayload"]["content"], "{x");
    // Texts that are no JSON object are kept with a warning: "[1]" and "{x".
    ASSERT_EQ(logs.listener.lines.size(), 2u);
    // "[1]" is valid JSON but not an object, so it gets the same warning as the truly broken text.
    for (const auto& [level, line] : logs.listener.lines) {
        EXPECT_EQ(level, LogLevel::Warning);
        EXPECT_TRUE(startsWith(line, "[QorLib] The json string is not valid json:  ")) << line;
    }

    // Reading back: the element that held both parts comes back as two elements, each set its
    // own element, and the stored texts come back in document order, objects with four-space
    // indentation. Lists are appended to, not cleared.
    StaticMetadata read;
    addEmptyCameraSets(read);
    // One device is present before reading, so the two from the document make three. A caller
    // reusing a record would gather duplicates in this way.
    read.descriptiveMetadataSets.ancillaryDevice = {Optic::AncillaryDevice{}};
    JsonMetadataConverter::toStaticMetadata(doc.dump(), read);
    EXPECT_EQ(read.descriptiveMetadataSets.ancillaryDevice.size(), 3u);
    // The design comes first because the writer puts it ahead of the video parameters.
    EXPECT_EQ(read.color->lut3DDesign,
              (std::vector<Processing::The3DLutDesign>{{std::nullopt, design}, {parameters, std::nullopt}}));
    EXPECT_EQ(read.descriptiveMetadataSets.failedJsonStrings,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Ancillary Device", "{x"},
                  {"Lens Device", "{}"},
                  {"Lens Device", "{\n    \"second\": 2\n}"},
                  {"ZORV Video Parameters Gen2", "[1]"},
                  {"Custom 3D LUT Design Data", "{\n    \"a\": 1\n}"}}));
    // Both Lens Device sets carry only an original payload, which goes to the stored texts and
    // must not create a lens record.
    EXPECT_FALSE(read.descriptiveMetadataSets.lensDevice.has_value());

    // A design-data-only element followed by a video-parameters-only element stays two elements.
    StaticMetadata apart;
    addEmptyCameraSets(apart);
    apart.color->lut3DDesign = {{std::nullopt, design}, {parameters, std::nullopt}};
    StaticMetadata apartRead;
    JsonMetadataConverter::toStaticMetadata(JsonMetadataConverter::toJson(apart), apartRead);
    EXPECT_EQ(apartRead.color->lut3DDesign, apart.color->lut3DDesign);
}

TEST(JsonMetadataConverterTest, SetAddersAndTheDescriptiveSetReader) {
    std::vector<IoFormat::ClipBasedMetadataSet> clipSets;
    addClipBasedMetadatSet("Audio", "uri", std::optional<Recording::Audio>(Recording::Audio{}), clipSets);
    ASSERT_EQ(clipSets.size(), 1u);
    // The codec member is written even for a default Audio record, so its payload is not empty.
    EXPECT_EQ(clipSets[0].metadataSetPayload.count("audioCodec"), 1u);
    // An absent optional's JSON form is null, which is no object.
    EXPECT_THROW(addClipBasedMetadatSet("Audio", "uri", std::optional<Recording::Audio>(), clipSets),
                 json::type_error);

    std::vector<IoFormat::DescriptiveMetadataSet> sets;
    // Empty text means there is nothing to preserve, so no set is added.
    addDescriptiveMetadataSetWithOriginalPayload("Lens Device", "uri", "", sets);
    EXPECT_TRUE(sets.empty());

    IoFormat::DescriptiveMetadataSet set;
    set.metadataSetName = "Lens Device";
    set.metadataSetPayload = json::parse(R"({"lensMake":"Optica"})").get<IoFormat::JsonMembers>();
    // The set now has a regular payload and an original one. The reader must handle both: the
    // first fills the lens record, the second is added to the failed texts.
    set.originalPayload = IoFormat::OriginalPayloadOptional{{}, std::string("raw"), "application/json"};
    std::optional<Optic::LensDevice> lens = Optic::LensDevice{};
    // lensModel is absent from the payload, so a reader that merged into the existing record would
    // leave "earlier" standing.
    lens->lensModel = "earlier";
    std::vector<std::pair<std::string, std::string>> failed;
    readDescriptiveMetadataSet(set, lens, failed, Optic::from_json);
    ASSERT_TRUE(lens.has_value());
    EXPECT_EQ(lens->lensMake, "Optica");
    EXPECT_FALSE(lens->lensModel.has_value()); // a fresh record replaces the earlier one
    EXPECT_EQ(failed, (std::vector<std::pair<std::string, std::string>>{{"Lens Device", "raw"}}));

    set.metadataSetPayload = json::parse(R"({"lensMake":42})").get<IoFormat::JsonMembers>();
    // A number where text is expected is reported as an error with the code JSON_ERROR; the reader
    // does not move the payload to the failed texts by itself.
    const auto error = catchError([&] { readDescriptiveMetadataSet(set, lens, failed, Optic::from_json); });
    EXPECT_EQ(error.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_TRUE(startsWith(error.msg(), "Json parsing error: ")) << error.msg();
}

TEST(JsonMetadataConverterTest, StaticReaderRules) {
    const json base = json::parse(JsonMetadataConverter::toJson(richStatic()));
    const auto read = [](const json& doc, StaticMetadata& out) {
        JsonMetadataConverter::toStaticMetadata(doc.dump(), out);
    };

    // Set lists given as objects are read by their member values; a null descriptive list is none.
    json asObjects = base;
    json clipObject = json::object();
    // Object members are visited in key order. Starting at 10 gives two digits throughout, set10
    // to set20 for the eleven sets, so this order equals the list order; counting from 0 would put
    // set10 ahead of set2.
    for (std::size_t i = 0; i < base["clipBasedMetadataSets"].size(); ++i)
        clipObject["set" + std::to_string(10 + i)] = base["clipBasedMetadataSets"][i];
    asObjects["clipBasedMetadataSets"] = clipObject;
    asObjects["descriptiveMetadataSets"] = nullptr;
    StaticMetadata fromObjects;
    read(asObjects, fromObjects);
    EXPECT_EQ(fromObjects.clipInfo.clipUMID, "A001C003");
    EXPECT_TRUE(fromObjects.descriptiveMetadataSets.failedJsonStrings.empty());

    // Only the header changes when no set name is known; the target is never cleared first.
    json unknown = base;
    // One set is kept in the list because an empty list is rejected outright. Its name differs
    // only in case, which shows that names are matched exactly and that unknown ones are skipped
    // without an error.
    unknown["clipBasedMetadataSets"] = json::array({base["clipBasedMetadataSets"][0]});
    unknown["clipBasedMetadataSets"][0]["metadataSetName"] = "sensor device";
    unknown["descriptiveMetadataSets"] = json::array();
    StaticMetadata kept;
    kept.clipInfo.clipUMID = "kept";
    read(unknown, kept);
    EXPECT_EQ(kept.clipInfo.clipUMID, "kept");
    EXPECT_EQ(kept.zorvJsonHeader.mxfFileName, "A001C003.mxf");

    // An empty checksum payload clears the checksum type; calibration data is decoded.
    json payloads = base;
    payloads["clipBasedMetadataSets"][5]["metadataSetPayload"] = json::object(); // Checksum Static
    payloads["clipBasedMetadataSets"][9]["metadataSetPayload"]["unitCalibrationData"] = "AQID";
    StaticMetadata out;
    // Set beforehand so that the clearing can be seen. This payload differs from most absent
    // values, which leave the target as it was: a checksum set without a type means there is none.
    out.checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c;
    read(payloads, out);
    EXPECT_FALSE(out.checksumStatic.checksumType.has_value());
    // The text "AQID" comes back as the three bytes 1, 2 and 3, not as its four characters.
    EXPECT_EQ(out.whiteBalance->unitCalibrationData, (std::vector<std::uint8_t>{1, 2, 3}));

    struct Broken {
        const char* what;
        std::function<void(json&)> edit;
        const char* inMessage;
    };
    const Broken broken[] = {
        {"project rate without timebase",
         [](json& d) { d["clipBasedMetadataSets"][4]["metadataSetPayload"].erase("timebase"); }, "timebase"},
        {"sensor device without layout",
         [](json& d) { d["clipBasedMetadataSets"][0]["metadataSetPayload"].erase("colorFilterArrayLayout"); },
         ""},
        {"clip duration of 1e300",
         [](json& d) { d["clipBasedMetadataSets"][2]["metadataSetPayload"]["clipDuration"] = 1e300; },
         "clipDuration"},
        {"look intensity of 1e19",
         [](json& d) {
             // 1e19 lies above the largest signed 64-bit integer, about 9.22e18, but below the
             // unsigned limit of about 1.84e19, so it tests a closer boundary than 1e300 does.
             d["clipBasedMetadataSets"][6]["metadataSetPayload"]["lookInfo"]["lookIntensity"] = 1e19;
         },
         "lookIntensity"},
        {"layout in capitals",
         [](json& d) {
             // A reference into the document, so the assignment at the end changes the document
             // itself. Layout names are matched with their exact case, and the capitalised form
             // must be refused.
             auto& layout = d["clipBasedMetadataSets"][0]["metadataSetPayload"]["colorFilterArrayLayout"];
             std::string text = layout;
             for (auto& c : text)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             layout = text;
         },
         ""},
    };
    for (const auto& b : broken) {
        json bad = base;
        b.edit(bad);
        // A new target for each case, since a failed read may already have filled part of it.
        StaticMetadata target;
        const auto error = catchError([&] { read(bad, target); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_FORMAT) << b.what;
        EXPECT_TRUE(startsWith(error.msg(), "Error parsing StaticMetadata from Json file:\n"))
            << b.what << ": " << error.msg();
        EXPECT_NE(std::string(error.msg()).find(b.inMessage), std::string::npos)
            << b.what << ": " << error.msg();
    }

    // An empty clip-based list or no descriptive list: the validator's own error reaches the caller.
    const Broken structural[] = {
        {"empty array", [](json& d) { d["clipBasedMetadataSets"] = json::array(); },
         "No clip based metadata sets in JSON string."},
        {"empty object", [](json& d) { d["clipBasedMetadataSets"] = json::object(); },
         "No clip based metadata sets in JSON string."},
        {"null", [](json& d) { d["clipBasedMetadataSets"] = nullptr; },
         "No clip based metadata sets in JSON string."},
        {"no descriptive list", [](json& d) { d.erase("descriptiveMetadataSets"); },
         "descriptiveMetadataSets"},
    };
    for (const auto& b : structural) {
        json bad = base;
        b.edit(bad);
        StaticMetadata target;
        const auto error = catchError([&] { read(bad, target); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_FORMAT) << b.what;
        EXPECT_TRUE(startsWith(error.msg(), "Error validating JSON clip based metadata: "))
            << b.what << ": " << error.msg();
        EXPECT_NE(std::string(error.msg()).find(b.inMessage), std::string::npos)
            << b.what << ": " << error.msg();
    }
}
