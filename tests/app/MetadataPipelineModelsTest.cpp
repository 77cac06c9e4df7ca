// Provenance labels, candidates and conflicts, resolved colour, per-kind records and the interpreter merge.
#include "Models/MetadataPipelineModels.h"
#include "Models/ClipModels.h"

#include "JsonRecordChecks.h"

#include <gtest/gtest.h>

using namespace kb;
using kbtest::checkKeyRules;
using kbtest::expectRejects;
using kbtest::keysOf;
using kbtest::throughText;
using nlohmann::json;

namespace {

// Builds a candidate through make(), which copies the value into normalizedValue and rawValue and
// takes the priority from the source. Tests that need those fields to differ use fullCandidate().
MetadataCandidate candidate(MetadataSemanticType type, std::string value, MetadataSource source,
                            MetadataConfidence confidence = MetadataConfidence::high) {
    return MetadataCandidate::make(
        {.semanticType = type, .value = std::move(value), .source = source, .confidence = confidence});
}

// A candidate with each field given and the defaults avoided: normalizedValue and rawValue differ
// from value, and 650 differs from the 600 that sonyRTMD would receive. A default applied by
// mistake while reading therefore shows up as a difference.
MetadataCandidate fullCandidate() {
    return MetadataCandidate::make({.semanticType = MetadataSemanticType::gamma,
                                    .rawKey = "Sony:Gamma",
                                    .value = "S-Log3",
                                    .normalizedValue = "slog3",
                                    .rawValue = "s-log3-cine",
                                    .source = MetadataSource::sonyRTMD,
                                    .confidence = MetadataConfidence::exact,
                                    .priority = 650,
                                    .warnings = {"first", "second"},
                                    .rawPayloadReference = "rtmd:0x8000"});
}

// A timecode with its three optional fields present, so that their keys appear in the stored form.
// The raw rate stays text, 30000/1001, beside the rounded number 29.97.
ClipTimecode fullTimecode() {
    return ClipTimecode{.startTimecode = "01:00:00;00",
                        .fps = 29.97,
                        .isDropFrame = true,
                        .source = MetadataSource::ffprobe,
                        .rawFields = {{"timecode", "01:00:00;00"}, {"rate", "30000/1001"}},
                        .confidence = MetadataConfidence::medium};
}

} // namespace

// ---- Provenance vocabulary --------------------------------------------------------------------

TEST(MetadataProvenance, SourceTableHoldsRawValueDisplayNameAndPriorityInDeclarationOrder) {
    struct Row {
        std::string_view raw, display;
        std::int64_t priority;
    };
    // The rows are compared by position with allCases(), so a new source needs its row at the same
    // place as in the enum. A display name cannot be derived from the raw value: avFoundation is
    // shown as FFmpeg.
    const Row rows[] = {
        {"avFoundation", "FFmpeg", 200},
        {"ffprobe", "ffprobe", 300},
        {"mediaInfo", "MediaInfo", 250},
        {"exifTool", "ExifTool", 600},
        {"sonyRTMD", "Sony RTMD/KLV", 600},
        {"sonyXOCN", "Sony X-OCN", 700},
        {"blackmagicBRAW", "Blackmagic BRAW", 700},
        {"zorvMetadata", "ZORV metadata", 700},
        {"redR3D", "RED R3D", 700},
        {"canonRAW", "Canon Cinema RAW", 700},
        {"nikonNRAW", "Nikon N-RAW", 700},
        {"panasonicRAW", "Panasonic RAW", 700},
        {"proResRAW", "ProRes RAW", 700},
        {"canonMetadata", "Canon metadata", 600},
        {"panasonicMetadata", "Panasonic metadata", 600},
        {"nikonMetadata", "Nikon metadata", 600},
        {"fujifilmMetadata", "Fujifilm metadata", 600},
        {"djiMetadata", "DJI metadata", 600},
        {"goproMetadata", "GoPro metadata", 600},
        {"heuristic", "Heuristic", 100},
        {"sidecar", "Sidecar", 500},
        {"cameraHeuristic", "Camera/source heuristic", 100},
        {"rawSDK", "RAW SDK", 700},
        {"userOverride", "User override", 900},
    };
    const auto cases = allCases<MetadataSource>();
    // ASSERT, because the loop runs to the number of enum cases and would read past the array if a
    // case had no row.
    ASSERT_EQ(cases.size(), std::size(rows));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(rawValue(cases[i]), rows[i].raw);
        EXPECT_EQ(displayName(cases[i]), rows[i].display);
        EXPECT_EQ(MetadataSourcePriority::priority(cases[i]), rows[i].priority);
        // The raw text has to lead back to the same case, which fails if two cases share a text.
        EXPECT_EQ(enumFromRaw<MetadataSource>(rows[i].raw), cases[i]);
    }
}

// exact and high both become DetectionConfidence::high, so the older scale cannot be mapped back
// without loss. rank() still tells the two apart, as 4 and 3.
TEST(MetadataProvenance, ConfidenceRankAndLegacyMapping) {
    struct Row {
        MetadataConfidence confidence;
        std::string_view raw, display;
        int rank;
        DetectionConfidence legacy;
    };
    const Row rows[] = {
        {MetadataConfidence::exact, "exact", "Exact", 4, DetectionConfidence::high},
        {MetadataConfidence::high, "high", "High", 3, DetectionConfidence::high},
        {MetadataConfidence::medium, "medium", "Medium", 2, DetectionConfidence::medium},
        {MetadataConfidence::low, "low", "Low", 1, DetectionConfidence::low},
        {MetadataConfidence::unknown, "unknown", "Unknown", 0, DetectionConfidence::unknown},
    };
    const auto cases = allCases<MetadataConfidence>();
    ASSERT_EQ(cases.size(), std::size(rows));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Pins the declaration order, strongest first. It runs opposite to rank(), so comparing
        // the enum values themselves would give the reverse result.
        EXPECT_EQ(cases[i], rows[i].confidence);
        EXPECT_EQ(rawValue(rows[i].confidence), rows[i].raw);
        EXPECT_EQ(displayName(rows[i].confidence), rows[i].display);
        EXPECT_EQ(rank(rows[i].confidence), rows[i].rank);
        EXPECT_EQ(legacyDetectionConfidence(rows[i].confidence), rows[i].legacy);
    }
}

// The counts show an added or removed case. The first, the last and one inner position of each
// enum show cases that have moved, for example ei away from index 16.
TEST(MetadataProvenance, CaseCountsAndTableOrder) {
    EXPECT_EQ(allCases<MetadataSemanticType>().size(), 34u);
    EXPECT_EQ(allCases<CameraBrand>().size(), 17u);
    EXPECT_EQ(allCases<MetadataSemanticType>().front(), MetadataSemanticType::gamma);
    EXPECT_EQ(allCases<MetadataSemanticType>()[16], MetadataSemanticType::ei);
    EXPECT_EQ(allCases<MetadataSemanticType>().back(), MetadataSemanticType::sensorMode);
    EXPECT_EQ(allCases<CameraBrand>().front(), CameraBrand::generic);
    EXPECT_EQ(allCases<CameraBrand>()[11], CameraBrand::zCam);
    EXPECT_EQ(allCases<CameraBrand>().back(), CameraBrand::apple);
    // Every case's raw value is distinct and parses back to the case.
    for (auto type : allCases<MetadataSemanticType>())
        EXPECT_EQ(enumFromRaw<MetadataSemanticType>(rawValue(type)), type);
    for (auto brand : allCases<CameraBrand>())
        EXPECT_EQ(enumFromRaw<CameraBrand>(rawValue(brand)), brand);
}

// Raw values are compared letter by letter, and their style differs between types and even within
// one: brands are spelled as names, such as Z CAM, but generic is in lower case.
TEST(MetadataProvenance, ParsingIsExactAndNeverAcceptsDisplayNames) {
    EXPECT_EQ(enumFromRaw<MetadataSource>("userOverride"), MetadataSource::userOverride);
    EXPECT_EQ(enumFromRaw<CameraBrand>("ZORV"), CameraBrand::zorv);
    EXPECT_EQ(enumFromRaw<CameraBrand>("Z CAM"), CameraBrand::zCam);
    EXPECT_EQ(enumFromRaw<CameraBrand>("generic"), CameraBrand::generic);
    EXPECT_EQ(enumFromRaw<CameraBrand>("Blackmagic Design"), CameraBrand::blackmagicDesign);
    EXPECT_EQ(enumFromRaw<MetadataConfidence>("medium"), MetadataConfidence::medium);
    EXPECT_EQ(enumFromRaw<MetadataSemanticType>("ei"), MetadataSemanticType::ei);

    // Near misses of userOverride and one display name. Neither letter case nor a trailing blank
    // is forgiven, and an empty text gives no case.
    for (auto text : {"User override", "", "useroverride", "UserOverride", "userOverride ", "ZORV metadata"})
        EXPECT_FALSE(enumFromRaw<MetadataSource>(text).has_value()) << text;
    // blackmagicDesign is the name of the enumerator in code, which differs from its raw value
    // Blackmagic Design.
    for (auto text : {"zorv", "Zorv", "Z Cam", "z cam", "Generic", "blackmagicDesign"})
        EXPECT_FALSE(enumFromRaw<CameraBrand>(text).has_value()) << text;
    for (auto text : {"Medium", "Exact", "MEDIUM"})
        EXPECT_FALSE(enumFromRaw<MetadataConfidence>(text).has_value()) << text;
    EXPECT_FALSE(enumFromRaw<MetadataSemanticType>("EI").has_value());
}

TEST(MetadataProvenance, SerialisesAsRawValueAndHashesByIt) {
    EXPECT_EQ(encodeJsonValue(MetadataSource::zorvMetadata), json("zorvMetadata"));
    EXPECT_EQ(encodeJsonValue(CameraBrand::blackmagicDesign), json("Blackmagic Design"));
    // The hash is that of the raw text. It is compared with a computed hash and not with a
    // constant, because the result of std::hash is up to the standard library in use.
    EXPECT_EQ(RawValueHash{}(CameraBrand::zCam), std::hash<std::string_view>{}("Z CAM"));
}

// ---- Candidates and conflicts -----------------------------------------------------------------

TEST(MetadataCandidateTest, ConstructionDefaults) {
    struct Row {
        MetadataSource source;
        std::int64_t priority;
    };
    // The three sources have different priorities in the table, so a fixed default could not pass
    // for all of them.
    for (auto row : {Row{MetadataSource::exifTool, 600}, Row{MetadataSource::userOverride, 900},
                     Row{MetadataSource::heuristic, 100}}) {
        const auto c = candidate(MetadataSemanticType::iso, "800", row.source);
        EXPECT_EQ(c.normalizedValue, "800");
        EXPECT_EQ(c.rawValue, "800");
        EXPECT_EQ(c.priority, row.priority);
        EXPECT_FALSE(c.rawKey.has_value());
        EXPECT_FALSE(c.rawPayloadReference.has_value());
    }

    // Zero is a given priority and not a missing one. If make() took it as unset, the result would
    // be the 900 of userOverride.
    const auto explicitZero =
        MetadataCandidate::make({.value = "x", .source = MetadataSource::userOverride, .priority = 0});
    EXPECT_EQ(explicitZero.priority, 0);

    const auto normalised = MetadataCandidate::make(
        {.value = "S-Log3", .normalizedValue = "slog3", .source = MetadataSource::sidecar});
    EXPECT_EQ(normalised.normalizedValue, "slog3");
    EXPECT_EQ(normalised.rawValue, "S-Log3"); // defaults to the value, not the normalised value

    // The defaults are worked out once, in make(). A later change of source or value leaves the
    // priority at the 100 of heuristic and normalizedValue at A, so code that edits a candidate
    // has to update those fields itself if they are to follow.
    auto changed = candidate(MetadataSemanticType::gamma, "A", MetadataSource::heuristic);
    changed.source = MetadataSource::userOverride;
    changed.value = "B";
    EXPECT_EQ(changed.priority, 100);
    EXPECT_EQ(changed.normalizedValue, "A");
}

TEST(MetadataCandidateTest, StoredForm) {
    // The first list holds the keys that are written even when their value is empty, the second
    // the keys of optional fields.
    checkKeyRules(fullCandidate(),
                  {"semanticType", "value", "normalizedValue", "rawValue", "source", "confidence", "priority",
                   "warnings"},
                  {"rawKey", "rawPayloadReference"});

    const auto plain = candidate(MetadataSemanticType::gamut, "S-Gamut3", MetadataSource::exifTool,
                                 MetadataConfidence::medium);
    const json written = toJson(plain);
    // The eight keys of the first list above. rawKey and rawPayloadReference are unset and are
    // left out, not written as null.
    EXPECT_EQ(written.size(), 8u);
    EXPECT_EQ(written["source"], "exifTool");
    EXPECT_EQ(written["confidence"], "medium");
    EXPECT_EQ(written["priority"], 600);
    EXPECT_EQ(throughText(plain), plain);

    // Reading applies no construction defaults: a stored priority of 5 stays 5.
    auto stored = written;
    stored["priority"] = 5;
    stored["normalizedValue"] = "other";
    EXPECT_EQ(MetadataCandidate::fromJson(stored)->priority, 5);
    EXPECT_EQ(MetadataCandidate::fromJson(stored)->normalizedValue, "other");

    // Enums are read by their exact raw value, so capitalised forms such as Medium, ExifTool and
    // Gamma refuse the whole record.
    expectRejects(plain, "confidence", "Medium");
    expectRejects(plain, "source", "ExifTool");
    expectRejects(plain, "semanticType", "Gamma");
    // The priority has to be a JSON integer. Text, the real 600.0 and a boolean are refused and
    // not converted, although each could be turned into a number.
    expectRejects(plain, "priority", "600");
    expectRejects(plain, "priority", 600.0);
    expectRejects(plain, "priority", true);
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not the signed priority. An
    // unchecked conversion would yield -1, so the range has to be tested before it.
    expectRejects(plain, "priority", json::parse("18446744073709551615"));
    expectRejects(plain, "warnings", "one warning");
    // One element of the wrong type refuses the record; it is not dropped from the list.
    expectRejects(plain, "warnings", json::array({"ok", 3}));
    expectRejects(plain, "value", 800);
    // An optional key may be missing, but once present it must have the right type. A wrong one is
    // an error and not the same as absent.
    expectRejects(plain, "rawKey", 1);
}

TEST(MetadataCandidateTest, EqualityComparesEveryFieldAndWarningOrder) {
    const auto base = fullCandidate();
    auto reordered = base;
    // The warnings are the same but in another order, which is enough to make the candidates
    // differ.
    std::swap(reordered.warnings[0], reordered.warnings[1]);
    EXPECT_NE(base, reordered);
    auto noKey = base;
    noKey.rawKey.reset();
    EXPECT_NE(base, noKey);
    auto emptyKey = base;
    // An absent key and an empty one are different states, so equality must not treat them alike.
    emptyKey.rawKey = "";
    EXPECT_NE(noKey, emptyKey);
    auto otherPriority = base;
    otherPriority.priority = 651;
    EXPECT_NE(base, otherPriority);
    // Two candidates built separately are equal, so the differences above come from the edits.
    EXPECT_EQ(base, fullCandidate());
}

TEST(MetadataConflictTest, StoredFormAndEquality) {
    const auto winner = candidate(MetadataSemanticType::gamma, "S-Log3", MetadataSource::sonyRTMD);
    const auto loser = candidate(MetadataSemanticType::gamma, "Rec.709", MetadataSource::ffprobe);
    // The winner and the rejected candidates are stored in full with their provenance, so a
    // conflict can be read without the lists it came from. The rejected list mixes a plain and a
    // full candidate.
    const MetadataConflict conflict{.semanticType = MetadataSemanticType::gamma,
                                    .selected = winner,
                                    .rejected = {loser, fullCandidate()},
                                    .warning = "Gamma sources disagree",
                                    .reason = "Sony RTMD/KLV has the higher priority"};
    checkKeyRules(conflict, {"semanticType", "rejected", "warning", "reason"}, {"selected"});

    // A conflict may have no winner, for which selected is left unset.
    MetadataConflict unselected = conflict;
    unselected.selected.reset();
    unselected.rejected.clear();
    const json written = toJson(unselected);
    EXPECT_FALSE(written.contains("selected"));
    // An empty list is written as [], whereas an absent winner leaves no key at all.
    EXPECT_EQ(written["rejected"], json::array());
    EXPECT_EQ(throughText(unselected), unselected);

    // Nested candidates are read by the same strict rules: one incomplete candidate refuses the
    // whole conflict. The inner braces hold a key and a value, which the JSON library turns into
    // an object, so the array has one object in it.
    expectRejects(conflict, "rejected", json::array({{{"value", "incomplete"}}}));
    expectRejects(conflict, "selected", json::object({{"value", "incomplete"}}));

    // The order of the rejected candidates is part of equality.
    MetadataConflict swapped = conflict;
    std::swap(swapped.rejected[0], swapped.rejected[1]);
    EXPECT_NE(conflict, swapped);
}

// ---- Resolved colour --------------------------------------------------------------------------

TEST(ResolvedColorMetadataTest, StoredForm) {
    const ResolvedColorMetadata empty{};
    const json emptyDoc = toJson(empty);
    // The two lists and the confidence are written even when nothing was resolved; the fifteen
    // optional texts leave no key. A fresh record starts with confidence unknown.
    EXPECT_EQ(keysOf(emptyDoc), (std::set<std::string>{"candidates", "conflicts", "confidence"}));
    EXPECT_EQ(emptyDoc["confidence"], "unknown");
    EXPECT_EQ(throughText(empty), empty);

    ResolvedColorMetadata full{
        .selectedGamma = "S-Log3",
        .selectedGamut = "S-Gamut3.Cine",
        .selectedColorSpace = "S-Gamut3.Cine / S-Log3",
        .selectedTransferFunction = "ITU-R BT.709",
        .selectedPrimaries = "ITU-R BT.709",
        .selectedMatrix = "ITU-R BT.709",
        .containerGamma = "cg",
        .containerGamut = "cgt",
        .containerPrimaries = "bt709",
        .containerTransferFunction = "bt709",
        .captureGamma = "S-Log3",
        .captureGamut = "S-Gamut3.Cine",
        .decodeGamma = "dg",
        .decodeGamut = "dgt",
        .monitoringLook = "s709",
        .candidates = {fullCandidate(), candidate(MetadataSemanticType::gamut, "x", MetadataSource::sidecar)},
        .conflicts = {MetadataConflict{
            .semanticType = MetadataSemanticType::gamut, .warning = "w", .reason = "r"}},
        .confidence = MetadataConfidence::high,
    };
    // Each optional text is set in this record, so the fifteen keys of the second list all have a
    // value to write.
    checkKeyRules(full, {"candidates", "conflicts", "confidence"},
                  {"selectedGamma", "selectedGamut", "selectedColorSpace", "selectedTransferFunction",
                   "selectedPrimaries", "selectedMatrix", "containerGamma", "containerGamut",
                   "containerPrimaries", "containerTransferFunction", "captureGamma", "captureGamut",
                   "decodeGamma", "decodeGamut", "monitoringLook"});

    ResolvedColorMetadata emptyGamma{};
    // An empty text is a present value: its key is written and it reads back as present and empty,
    // not as absent.
    emptyGamma.selectedGamma = "";
    EXPECT_EQ(toJson(emptyGamma)["selectedGamma"], "");
    ASSERT_TRUE(throughText(emptyGamma)->selectedGamma.has_value());
    EXPECT_EQ(*throughText(emptyGamma)->selectedGamma, "");

    expectRejects(full, "confidence", "High");
    // The counterpart to the refusal above: the same document with high in lower case is accepted,
    // so the capital letter was the reason.
    auto lower = toJson(full);
    lower["confidence"] = "high";
    EXPECT_TRUE(ResolvedColorMetadata::fromJson(lower).has_value());
    expectRejects(full, "candidates", json::object());

    ResolvedColorMetadata swapped = full;
    // Candidates count in order here too, so a resolver that reorders its list produces a
    // different record.
    std::swap(swapped.candidates[0], swapped.candidates[1]);
    EXPECT_NE(full, swapped);
}

// ---- Camera, lens, recording, RAW and timecode ------------------------------------------------

TEST(CameraMetadataTest, DisplayName) {
    using O = std::optional<std::string>;
    struct Row {
        O manufacturer, model, deviceModelName;
        std::string expected;
    };
    // The name is the manufacturer and the model joined by a blank, with deviceModelName preferred
    // to model. A present but empty deviceModelName still replaces the model, so the fifth row
    // gives Sony alone. Empty parts add no blank, but a part holding a blank counts as text, which
    // gives two blanks before FX6. A brand repeated in the model is not removed, as Canon Canon
    // EOS C70 shows.
    const Row rows[] = {
        {{}, {}, {}, ""},
        {"Sony", {}, {}, "Sony"},
        {{}, "FX6", {}, "FX6"},
        {"Sony", "ILME-FX6V", "FX6", "Sony FX6"},
        {"Sony", "ILME-FX6V", "", "Sony"},
        {"", "FX6", {}, "FX6"},
        {" ", "FX6", {}, "  FX6"},
        {"Canon", "Canon EOS C70", {}, "Canon Canon EOS C70"},
        {{}, {}, "Venice 2", "Venice 2"},
        {"", "", {}, ""},
    };
    for (const auto& row : rows) {
        const CameraMetadata camera{
            .manufacturer = row.manufacturer, .model = row.model, .deviceModelName = row.deviceModelName};
        EXPECT_EQ(camera.displayName(), row.expected)
            << row.manufacturer.value_or("<none>") << "|" << row.model.value_or("<none>") << "|"
            << row.deviceModelName.value_or("<none>");
    }
}

TEST(DetailRecordsTest, StoredForms) {
    // These records are filled by position. The fields are of one type, so moving one in the
    // struct shifts the values without an error from the compiler; a new field needs a value here
    // and a key in the list.
    checkKeyRules(CameraMetadata{"Sony", "ILME-FX6V", "FX6", "0012345", "Atomos Ninja"}, {},
                  {"manufacturer", "model", "deviceModelName", "serialNumber", "recorderModel"});
    checkKeyRules(LensMetadata{"FE 24-70mm F2.8 GM", "F2.8"}, {}, {"model", "aperture"});
    checkKeyRules(RecordingMetadata{"Normal", "25", "25p", "XAVC-I", "PP11", "800", "5600K", "0", "1/50",
                                    "Clear", "060A2B34"},
                  {},
                  {"recordingMode", "captureFPS", "formatFPS", "videoFormat", "pictureProfile", "iso",
                   "whiteBalance", "tint", "shutter", "ndFilter", "umid"});
    checkKeyRules(RawClipMetadata{"X-OCN XT", "Gen 5", "s709"}, {},
                  {"format", "colorScience", "embeddedLUT"});

    // All-absent records write empty objects and read back from them.
    EXPECT_EQ(toJson(CameraMetadata{}), json::object());
    EXPECT_EQ(CameraMetadata::fromJson(json::object()), CameraMetadata{});
    EXPECT_EQ(RecordingMetadata::fromJson(json::object()), RecordingMetadata{});
    // A wrong type is refused even where the field could be absent: 42 is not read as no model.
    expectRejects(CameraMetadata{}, "model", 42);
    expectRejects(LensMetadata{}, "aperture", json::array());
}

TEST(ClipTimecodeTest, StoredForm) {
    checkKeyRules(fullTimecode(), {"source", "rawFields", "confidence"},
                  {"startTimecode", "fps", "isDropFrame"});

    const ClipTimecode bare{.source = MetadataSource::mediaInfo, .confidence = MetadataConfidence::low};
    // rawFields is a map and not an optional, so it is written as an empty object while the three
    // absent fields leave no key.
    EXPECT_EQ(keysOf(toJson(bare)), (std::set<std::string>{"source", "rawFields", "confidence"}));
    EXPECT_EQ(toJson(bare)["rawFields"], json::object());
    EXPECT_EQ(throughText(bare), bare);

    const auto tc = fullTimecode();
    // Neither direction of conversion is allowed: the text 25 is no rate, and 1 or the text true
    // is no boolean.
    expectRejects(tc, "fps", "25");
    expectRejects(tc, "isDropFrame", 1);
    expectRejects(tc, "isDropFrame", "true");
    expectRejects(tc, "source", "nope");
    // The map goes from text to text, so a number under one of its keys refuses the whole
    // timecode.
    expectRejects(tc, "rawFields", json::object({{"rate", 25}}));
    expectRejects(tc, "rawFields", json::array());

    // An integer is a valid real for fps.
    auto whole = toJson(tc);
    whole["fps"] = 25;
    ASSERT_TRUE(ClipTimecode::fromJson(whole).has_value());
    EXPECT_EQ(ClipTimecode::fromJson(whole)->fps, 25.0);

    auto otherRate = tc;
    otherRate.fps = 30.0;
    EXPECT_NE(tc, otherRate);
}

TEST(ResolvedResultsTest, StoredForms) {
    // The rejected timecode differs from the selected one in its source alone, as when two tools
    // read the same start.
    auto rejected = fullTimecode();
    rejected.source = MetadataSource::exifTool;
    checkKeyRules(
        ResolvedTimecodeMetadata{.selected = fullTimecode(), .rejected = {rejected}, .warnings = {"w"}},
        {"rejected", "warnings"}, {"selected"});
    // Having no selected timecode is a regular result: the lists are written empty and the
    // selected key is left out.
    const ResolvedTimecodeMetadata nothing{};
    EXPECT_EQ(keysOf(toJson(nothing)), (std::set<std::string>{"rejected", "warnings"}));
    EXPECT_EQ(throughText(nothing), nothing);

    checkKeyRules(ResolvedCameraMetadata{.manufacturer = "Sony",
                                         .model = "FX6",
                                         .rejectedCandidates = {fullCandidate()},
                                         .warnings = {"Camera model sources disagree"}},
                  {"rejectedCandidates", "warnings"}, {"manufacturer", "model"});
    // An empty object lacks the required keys of a candidate, and that refuses the outer record as
    // well.
    expectRejects(ResolvedCameraMetadata{}, "rejectedCandidates", json::array({json::object()}));
}

TEST(RawMetadataBundleTest, StoredFormAndMapEquality) {
    // What the tools reported is held as text, even where that text is JSON, so {} and [{}] stay
    // strings and are not parsed into the bundle.
    const RawMetadataBundle full{.avFoundation = {{"codec", "prores"}, {"width", "1920"}},
                                 .ffprobeJSON = R"({"streams":[]})",
                                 .mediaInfoJSON = "{}",
                                 .exifToolJSON = "[{}]",
                                 .rawSDK = {{"braw", R"({"iso":800})"}},
                                 .sidecars = {{"/media/A001.xml", "<xml/>"}}};
    checkKeyRules(full, {"avFoundation", "rawSDK", "sidecars"},
                  {"ffprobeJSON", "mediaInfoJSON", "exifToolJSON"});

    // The three maps suffice to read a bundle. The missing tool outputs become absent, so the
    // result equals a default bundle.
    const auto fromEmpty = RawMetadataBundle::fromJson(
        json{{"avFoundation", json::object()}, {"rawSDK", json::object()}, {"sidecars", json::object()}});
    ASSERT_TRUE(fromEmpty.has_value());
    EXPECT_EQ(*fromEmpty, RawMetadataBundle{});

    RawMetadataBundle a, b;
    // The two bundles get the same entries in opposite order. Equality goes by content, so the
    // order of insertion must not matter.
    a.avFoundation["width"] = "1920";
    a.avFoundation["codec"] = "h264";
    b.avFoundation["codec"] = "h264";
    b.avFoundation["width"] = "1920";
    EXPECT_EQ(a, b);
    // An empty output is a present one, so the bundles differ although their maps are still equal.
    b.ffprobeJSON = "";
    EXPECT_NE(a, b);
}

// ---- Interpreted clip metadata ----------------------------------------------------------------

namespace {

// A record with its lists filled, shared by the storage and merge tests. Two details matter to the
// latter: sources holds sonyRTMD twice, and resolvedColor has a matrix, a look, candidates and a
// confidence beyond the three texts that merge() carries over.
InterpretedClipMetadata interpreted() {
    InterpretedClipMetadata m;
    m.camera = {.manufacturer = "Sony", .model = "FX6"};
    m.lens = {.model = "24-70"};
    m.recording = {.iso = "800", .shutter = "1/50"};
    m.raw = {.format = "X-OCN"};
    m.timecodeCandidates = {fullTimecode()};
    m.gammaCandidates = {candidate(MetadataSemanticType::gamma, "S-Log3", MetadataSource::sonyRTMD)};
    m.gamutCandidates = {candidate(MetadataSemanticType::gamut, "S-Gamut3.Cine", MetadataSource::sonyRTMD)};
    m.colorSpaceCandidates = {
        candidate(MetadataSemanticType::gamut, "S-Gamut3.Cine / S-Log3", MetadataSource::sonyRTMD)};
    m.candidates = {candidate(MetadataSemanticType::iso, "800", MetadataSource::sonyRTMD)};
    m.resolvedColor = {.selectedGamma = "S-Log3",
                       .selectedGamut = "S-Gamut3.Cine",
                       .selectedColorSpace = "S-Gamut3.Cine / S-Log3",
                       .selectedMatrix = "709",
                       .monitoringLook = "s709",
                       .candidates = {fullCandidate()},
                       .confidence = MetadataConfidence::high};
    m.conflicts = {
        MetadataConflict{.semanticType = MetadataSemanticType::iso, .warning = "w", .reason = "r"}};
    m.warnings = {"A"};
    m.sources = {MetadataSource::sonyRTMD, MetadataSource::exifTool, MetadataSource::sonyRTMD};
    return m;
}

} // namespace

TEST(InterpretedClipMetadataTest, StoredForm) {
    // The second list is empty because no part of this record is optional. A camera or lens
    // without data is an empty object under its key.
    checkKeyRules(interpreted(),
                  {"camera", "lens", "recording", "raw", "timecodeCandidates", "gammaCandidates",
                   "gamutCandidates", "colorSpaceCandidates", "candidates", "resolvedColor", "conflicts",
                   "warnings", "sources"},
                  {});
    EXPECT_EQ(throughText(InterpretedClipMetadata{}), InterpretedClipMetadata{});
    // Sources inside a list are parsed by raw value too, so the display name Sony RTMD/KLV is
    // refused.
    expectRejects(interpreted(), "sources", json::array({"Sony RTMD/KLV"}));
    // Unlike an empty camera, an empty resolvedColor is incomplete: it lacks candidates, conflicts
    // and confidence.
    expectRejects(interpreted(), "resolvedColor", json::object());
    expectRejects(interpreted(), "timecodeCandidates", json::array({json::object()}));
}

TEST(InterpretedClipMetadataTest, MergeIntoEmptyTakesEverythingButTheResolvedColourDetails) {
    const auto other = interpreted();
    InterpretedClipMetadata merged;
    merged.merge(other);

    InterpretedClipMetadata expected = other;
    // merge() takes three texts of the resolved colour: gamma, gamut and colour space. The matrix
    // 709, the look s709, the candidates and the confidence high are left behind, so the merged
    // record keeps its own defaults for them.
    expected.resolvedColor =
        ResolvedColorMetadata{.selectedGamma = other.resolvedColor.selectedGamma,
                              .selectedGamut = other.resolvedColor.selectedGamut,
                              .selectedColorSpace = other.resolvedColor.selectedColorSpace};
    // Sources are taken over without repeats, so Sony, ExifTool, Sony becomes Sony, ExifTool in
    // order of first appearance.
    expected.sources = {MetadataSource::sonyRTMD, MetadataSource::exifTool};
    EXPECT_EQ(merged, expected);
}

TEST(InterpretedClipMetadataTest, MergeWithItselfDoublesListsOnly) {
    auto record = interpreted();
    // The argument is the record being changed. Appending a list to itself can move the storage
    // that is being read, so merge() has to cope with that; the doubled sizes below depend on it.
    record.merge(record);
    const auto original = interpreted();
    EXPECT_EQ(record.timecodeCandidates.size(), 2u);
    // Candidates are appended without looking for equal ones, so the same gamma stands twice.
    EXPECT_EQ(record.gammaCandidates,
              (std::vector{original.gammaCandidates[0], original.gammaCandidates[0]}));
    EXPECT_EQ(record.gamutCandidates.size(), 2u);
    EXPECT_EQ(record.colorSpaceCandidates.size(), 2u);
    EXPECT_EQ(record.candidates.size(), 2u);
    EXPECT_EQ(record.conflicts.size(), 2u);
    // Warnings already in the receiver are not added again, so A stays single while the candidate
    // lists double.
    EXPECT_EQ(record.warnings, original.warnings);
    EXPECT_EQ(record.sources, original.sources); // the duplicate already there stays
    EXPECT_EQ(record.camera, original.camera);
    EXPECT_EQ(record.resolvedColor, original.resolvedColor);
}

TEST(InterpretedClipMetadataTest, MergeKeepsPresentTextsAndFillsAbsentOnes) {
    InterpretedClipMetadata receiver;
    receiver.camera.model = "";
    receiver.recording.iso = "1600";
    receiver.warnings = {"A"};
    receiver.sources = {MetadataSource::exifTool};
    receiver.resolvedColor.confidence = MetadataConfidence::unknown;

    InterpretedClipMetadata other;
    other.camera = {.manufacturer = "Sony", .model = "FX6"};
    other.recording = {.iso = "800", .whiteBalance = "5600K"};
    other.warnings = {"B", "A", "B"};
    other.sources = {MetadataSource::ffprobe, MetadataSource::exifTool, MetadataSource::ffprobe};
    other.resolvedColor.selectedGamma = "S-Log3";
    other.resolvedColor.confidence = MetadataConfidence::high;

    receiver.merge(other);
    // A present text wins even when it is empty, so FX6 does not replace it. Absence, and not
    // emptiness, is what lets a field be filled.
    EXPECT_EQ(receiver.camera.model, std::optional<std::string>(""));
    EXPECT_EQ(receiver.camera.manufacturer, "Sony");
    EXPECT_EQ(receiver.recording.iso, "1600");
    EXPECT_EQ(receiver.recording.whiteBalance, "5600K");
    // Warnings B, A, B are compared with the receiver's list as it was before the merge: A is
    // known and dropped, and both copies of B are added.
    EXPECT_EQ(receiver.warnings, (std::vector<std::string>{"A", "B", "B"}));
    // Sources are compared with the list as it grows, so the second ffprobe finds the first and is
    // dropped. The two lists thus treat repeats within the argument differently.
    EXPECT_EQ(receiver.sources, (std::vector{MetadataSource::exifTool, MetadataSource::ffprobe}));
    EXPECT_EQ(receiver.resolvedColor.selectedGamma, "S-Log3");
    // The gamma S-Log3 is taken over but its confidence is not: the receiver stays at unknown
    // although the other record says high.
    EXPECT_EQ(receiver.resolvedColor.confidence, MetadataConfidence::unknown);
}

TEST(InterpretedClipMetadataTest, FirstInterpreterInRegistryOrderWinsAField) {
    InterpretedClipMetadata accumulated;
    for (const char* lens : {"first", "second", "third"}) {
        InterpretedClipMetadata result;
        result.lens.model = lens;
        // merge() fills gaps and does not overwrite, so first takes the lens and the later two
        // find it occupied. Changing the order in which results are merged therefore changes which
        // one supplies a field.
        accumulated.merge(result);
    }
    EXPECT_EQ(accumulated.lens.model, "first");
}
