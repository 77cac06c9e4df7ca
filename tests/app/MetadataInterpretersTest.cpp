// Recorded metadata through each brand interpreter: one table of cases per brand. Every
// case names the candidates it expects (type, value, source, confidence, priority) and
// checks the interpreted result.
#include "Services/Interpreters/BlackmagicMetadataInterpreter.h"
#include "Services/Interpreters/BrandPlaceholderMetadataInterpreter.h"
#include "Services/Interpreters/DJIMetadataInterpreter.h"
#include "Services/Interpreters/FujifilmMetadataInterpreter.h"
#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/KinefinityMetadataInterpreter.h"
#include "Services/Interpreters/REDMetadataInterpreter.h"
#include "Services/Interpreters/SonyMetadataInterpreter.h"
#include "Services/Interpreters/ZORVMetadataInterpreter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kb;
using T = MetadataSemanticType;
using C = MetadataConfidence;
using S = MetadataSource;

namespace {

// One expected candidate. run() finds it by type and value alone and then compares source,
// confidence, priority and warnings exactly, so a wrong priority is reported as a mismatch on a
// found candidate and a wrong value as a missing one. Leaving warnings out is still a demand: the
// found candidate must then carry no warnings.
struct Want {
    T type;
    std::string value;
    S source;
    C confidence;
    std::int64_t priority;
    std::vector<std::string> warnings = {};
};

// One clip to interpret and what should come out of it. The members with defaults stand last so
// that a case can stop after candidates. A case that needs codec has to fill check first, with {}
// if it has none, and one that needs absentTypes has to fill check and codec, with std::nullopt
// for no codec.
struct Case {
    std::string name;
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields; // keys as tools spell them
    // Compared with canHandle() and used for nothing else; extraction and interpretation run even
    // when this is false.
    bool handled;
    // Extra candidates do not fail a case, so an empty list here makes no statement about what was
    // extracted. Use absentTypes or check for that.
    std::vector<Want> candidates; // each must be present
    // Further checks on the interpreted result. The {} written by cases that just need a codec
    // gives an empty function, which run() skips.
    std::function<void(const InterpretedClipMetadata&)> check = {};
    // Goes into ClipMetadata::codec and not into the field store. Some answers hang on it: with
    // apch, a ZORV .mov is expected to be ZORV ProRes 422 HQ.
    std::optional<std::string> codec = std::nullopt;
    // Types that must not occur among the extracted candidates, whatever their value. The
    // interpreted result is not searched for them.
    std::vector<T> absentTypes = {};
};

// Builds the context that an interpreter reads: path and codec go into a ClipMetadata, the fields
// into a NormalizedMetadata. The third argument stays empty, so no case can depend on it.
MetadataContext contextFor(const Case& c) {
    std::vector<NormalizedMetadata::Entry> entries;
    // Keys pass through normalizeKey so that the tables can keep a tool's own spelling. Values are
    // stored as written, blanks included, which the cases with a blank gamma and with " zorv "
    // rely on.
    for (const auto& [k, v] : c.fields)
        entries.emplace_back(NormalizedMetadata::normalizeKey(k), v);
    ClipMetadata clip;
    clip.path = c.path;
    clip.codec = c.codec;
    return MetadataContext(clip, NormalizedMetadata(entries), {});
}

// Takes each case through canHandle, extractCandidates and interpret on one context. The checks
// here are EXPECT or ADD_FAILURE, so a failed case does not stop the ones after it.
void run(const MetadataInterpreter& interpreter, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Adds the interpreter id and the case name to failures raised in this iteration, those
        // inside a check lambda included. The checks below are shared by the whole table, so their
        // position alone would not tell which case failed.
        SCOPED_TRACE(interpreter.id() + ": " + c.name);
        auto ctx = contextFor(c);
        // The answer does not gate the rest. The Sony case with a lower-case item name expects
        // false here and still goes through extraction and interpretation.
        EXPECT_EQ(interpreter.canHandle(ctx), c.handled);
        auto list = interpreter.extractCandidates(ctx);
        for (const auto& w : c.candidates) {
            // Type alone would not do, because a type can occur several times: the film gen 5 case
            // wants the gammas Blackmagic Film Gen 5 and Blackmagic Film. The first match is the
            // one compared, so the position of an equal duplicate matters.
            auto it = std::find_if(list.begin(), list.end(), [&](const MetadataCandidate& m) {
                return m.semanticType == w.type && m.value == w.value;
            });
            if (it == list.end()) {
                ADD_FAILURE() << "missing candidate " << rawValue(w.type) << " = " << w.value;
                // The iterator is the end of the list at this point and must not be dereferenced,
                // so go on to the next expected candidate.
                continue;
            }
            EXPECT_EQ(it->source, w.source) << w.value;
            EXPECT_EQ(it->confidence, w.confidence) << w.value;
            EXPECT_EQ(it->priority, w.priority) << w.value;
            EXPECT_EQ(it->warnings, w.warnings) << w.value;
            // make() copies the value into normalizedValue when none is given. The expected
            // candidates are held to that default, so an interpreter that starts to set its own
            // normalized form has to change this check as well.
            EXPECT_EQ(it->normalizedValue, it->value);
        }
        // The search goes by type, so a single candidate of a listed type fails the case whatever
        // it says.
        for (auto t : c.absentTypes)
            EXPECT_FALSE(
                std::any_of(list.begin(), list.end(), [&](const auto& m) { return m.semanticType == t; }))
                << "unexpected " << rawValue(t);
        // interpret() receives the very list that was checked above, so a difference seen by
        // check() arises in interpretation and not in a second extraction.
        auto result = interpreter.interpret(list, ctx);
        // Interpretation may add candidates to the ones passed in, but the total must not shrink.
        EXPECT_GE(result.candidates.size(), list.size());
        // Calling an empty std::function throws std::bad_function_call, so a case without a check
        // has to be skipped.
        if (c.check)
            c.check(result);
    }
}

} // namespace

// The generic interpreter accepts each clip in this table, the empty store included, since no
// brand has to be recognised. Its camera candidates come from the exifTool source with medium
// confidence and priority 600, lower in confidence than what the brand interpreters expect for the
// same types in most of their cases.
TEST(MetadataInterpreters, Generic) {
    run(GenericMetadataInterpreter(),
        {
            {"maker exact beats make",
             "/a/clip.mov",
             {{"Device Manufacturer", "Sony"}, {"Make", "SONY"}, {"Gamma", "  "}, {"Main:Model", "ILME-FX3"}},
             true,
             {{T::cameraManufacturer, "Sony", S::exifTool, C::medium, 600},
              {T::cameraModel, "ILME-FX3", S::exifTool, C::medium, 600}},
             [](const InterpretedClipMetadata& r) {
                 // Two maker fields compete and differ in letter case. Device Manufacturer is
                 // preferred to Make, so the result reads Sony and not SONY.
                 EXPECT_EQ(r.camera.manufacturer, "Sony");
                 EXPECT_EQ(r.camera.model, "ILME-FX3");
                 // absentTypes forbids a gamma among the extracted candidates while this expects
                 // one in the gamma list, so the two lists are filled by different rules for blank
                 // values.
                 EXPECT_EQ(r.gammaCandidates.size(), 1u); // blank gamma still listed here
                 EXPECT_EQ(r.sources, std::vector<S>{S::exifTool});
             },
             std::nullopt,
             {T::gamma}},
            {"a still's ICC profile is not the camera (recorded exiftool -G3 keys)",
             "/a/IMG_0001.JPG",
             {{"Main:Make", "Canon"},
              {"Main:Model", "Canon EOS R5"},
              {"Main:LensModel", "RF24-70mm"},
              {"Main:ProfileFileSignature", "acsp"},
              {"Main:DeviceManufacturer", "Hewlett-Packard"},
              {"Main:DeviceModel", "sRGB"},
              {"Main:ProfileDescription", "sRGB IEC61966-2.1"}},
             true,
             {{T::cameraManufacturer, "Canon", S::exifTool, C::medium, 600},
              {T::cameraModel, "Canon EOS R5", S::exifTool, C::medium, 600}},
             [](const InterpretedClipMetadata& r) {
                 // In the case above Device Manufacturer wins over Make. Next to ICC profile
                 // fields it describes the profile's device, here Hewlett-Packard, so Make has to
                 // win instead. A change to the preference has to satisfy both cases.
                 EXPECT_EQ(r.camera.manufacturer, "Canon");
                 EXPECT_EQ(r.camera.model, "Canon EOS R5");
                 // displayName() prefers deviceModelName to model, so sRGB stored here would be
                 // shown as the camera. The field has to stay absent.
                 EXPECT_FALSE(r.camera.deviceModelName);
             }},
            {"ISO never found inside the picture height",
             "/a/clip.mov",
             {{"Main:ImageHeight", "1080"}},
             true,
             {},
             [](const InterpretedClipMetadata& r) { EXPECT_FALSE(r.recording.iso); }},
            {"timecode with fps",
             "/a/clip.mov",
             {{"Timecode", "01:00:00:00"}, {"Timecode FPS", "25p"}, {"DateTimeUTC", "x"}},
             true,
             {},
             [](const InterpretedClipMetadata& r) {
                 // ASSERT guards the indexing that follows. It returns from this lambda alone, so
                 // run() carries on with the next case.
                 ASSERT_EQ(r.timecodeCandidates.size(), 1u);
                 // The p of 25p is accepted as part of a rate and the number becomes 25.0. The
                 // next case shows a spelling that is not accepted.
                 EXPECT_EQ(r.timecodeCandidates[0].fps, 25.0);
                 // Fields related to the timecode travel along under their normalized keys, hence
                 // datetimeutc for DateTimeUTC. The value x is no date and is kept all the same.
                 EXPECT_EQ(r.timecodeCandidates[0].rawFields.count("datetimeutc"), 1u);
                 // The timecode has its own confidence, high, independent of the medium given to
                 // camera names by the same interpreter.
                 EXPECT_EQ(r.timecodeCandidates[0].confidence, C::high);
             }},
            {"timecode fps with blank is unread, frame count is no timecode",
             "/a/clip.mov",
             {{"Start Timecode", "01;00;00;00"}, {"Timecode FPS", "25 fps"}},
             true,
             {},
             [](const InterpretedClipMetadata& r) {
                 ASSERT_EQ(r.timecodeCandidates.size(), 1u);
                 // An unreadable rate costs the fps and nothing more. The timecode is kept, and
                 // its semicolons are accepted as separators.
                 EXPECT_FALSE(r.timecodeCandidates[0].fps);
             }},
            {"empty store",
             "/a/clip.mov",
             {},
             true,
             {},
             [](const InterpretedClipMetadata& r) {
                 EXPECT_TRUE(r.candidates.empty());
                 EXPECT_TRUE(r.timecodeCandidates.empty());
                 // The source is listed although nothing was extracted, so a filled sources list
                 // does not prove that the clip had any metadata.
                 EXPECT_EQ(r.sources, std::vector<S>{S::exifTool});
             }},
        });
}

// Colons and semicolons both separate fields and may be mixed, as in 00:00:00;00. The refused
// texts show the limits: hour 24, minute 60, three or five fields, an empty field, a field that is
// no number, and a plain count without separators.
TEST(MetadataInterpreters, GenericTimecodeIsATimeOfDayInFourFields) {
    struct TC {
        const char* text;
        bool accepted;
    };
    for (const TC& c : {TC{"23:59:59:23", true}, TC{"00:00:00;00", true}, TC{"01;00;00;00", true},
                        // ExifTool prints an MXF start of 23:59:59:23 as running time.
                        TC{"24:01:26", false}, TC{"24:00:00:00", false}, TC{"01:00:00", false},
                        TC{"01:60:00:00", false}, TC{"01:00:00:00:00", false}, TC{"1:2:3:x", false},
                        TC{"86400", false}, TC{"", false}, TC{"01::00:00", false}}) {
        SCOPED_TRACE(c.text);
        // The store is built directly and skips contextFor(), so the key has to be written in its
        // normalized form already.
        NormalizedMetadata m{{"mainstarttimecode", c.text}};
        // Acceptance alone is compared; how an accepted text is formatted is left to the
        // interpreter cases.
        EXPECT_EQ(GenericMetadataInterpreter::firstTimecode(m).has_value(), c.accepted);
    }
}

// The built-in mappings are passed in explicitly, so a resource file on disk cannot change the
// expectations. Acquisition records arrive as a pair of fields: the item name CaptureGammaEquation
// tells what the item value s-log3-cine means, and that one text yields both a gamma and a gamut.
// Where two capture rates are given, the 50p from the video format fields is expected and not the
// 25 from Capture FPS.
TEST(MetadataInterpreters, Sony) {
    run(SonyMetadataInterpreter(MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings())),
        {
            {"acquisition record gamma and LTC",
             "/card/C0001.MXF",
             {{"Acquisition Record Group Item Name", "CaptureGammaEquation"},
              {"Acquisition Record Group Item Value", "s-log3-cine"},
              {"Video Format Video Frame Capture Fps", "50p"},
              {"Capture FPS", "25"},
              {"Ltc Change Table Ltc Change Value", "1000000"},
              {"Ltc Change Table Tc Fps", "25p"}},
             true,
             {{T::gamma, "Sony S-Log3", S::sonyRTMD, C::high, 600},
              {T::gamut, "Sony S-Gamut3.Cine", S::sonyRTMD, C::high, 600},
              {T::captureFPS, "50p", S::sonyRTMD, C::high, 600}},
             [](const InterpretedClipMetadata& r) {
                 // The order counts in this comparison: exifTool first, then the brand's source.
                 EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::sonyRTMD}));
                 ASSERT_FALSE(r.timecodeCandidates.empty());
                 // The LTC number is read in pairs of digits from the right. 1000000 gives 00
                 // frames, 00 seconds, 00 minutes and 1 hour, which is padded to 01:00:00:00.
                 EXPECT_EQ(r.timecodeCandidates[0].startTimecode, "01:00:00:00");
                 // The rate agrees with the 25p stored beside the LTC value and not with the 50p
                 // capture rate; a clip can be shot at a different speed from its timecode.
                 EXPECT_EQ(r.timecodeCandidates[0].fps, 25.0);
                 EXPECT_EQ(r.timecodeCandidates[0].source, S::sonyRTMD);
                 // The cine spelling yields Sony S-Log3 twice and its gamut once, as in
                 // BuiltInTableMatches. Equal gammas are not folded into one.
                 EXPECT_EQ(r.gammaCandidates.size(), 2u);
                 EXPECT_EQ(r.gamutCandidates.size(), 1u);
             }},
            {"s-log without the maker name, LTC of nine digits, 50i fps",
             "/card/clip.mp4",
             {{"Gamma", "S-Log3"},
              {"Ltc Change Table Ltc Change Value", "912345678"},
              {"Ltc Change Table Tc Fps", "50i"}},
             true,
             {{T::gamma, "Sony S-Log3", S::sonyRTMD, C::high, 600}},
             [](const InterpretedClipMetadata& r) {
                 ASSERT_FALSE(r.timecodeCandidates.empty());
                 // Of nine digits the last eight are used: 912345678 loses its leading 9, and
                 // 12345678 is split into 12:34:56:78.
                 EXPECT_EQ(r.timecodeCandidates[0].startTimecode, "12:34:56:78");
                 // 50i names fields and not frames, and it is not turned into a number, unlike the
                 // 25p above. The timecode is kept without a rate.
                 EXPECT_FALSE(r.timecodeCandidates[0].fps);
             }},
            {"lower-case item name: not handled by name but still read",
             "/card/clip.mxf",
             {{"Acquisition Record Group Item Name", "capturegammaequation"},
              {"Capture Gamma Equation", "rec709"}},
             false,
             {}},
            {"lower-case item name with a Sony maker: the value is still read",
             "/card/clip.mxf",
             {{"Make", "SONY"},
              {"Acquisition Record Group Item Name", "capturegammaequation"},
              {"Acquisition Record Group Item Value", "s-log3"},
              {"Gamma", "rec709"}},
             true,
             {{T::gamma, "Sony S-Log3", S::sonyRTMD, C::high, 600}},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.gammaCandidates.size(), 2u); }},
            {"other maker", "/card/clip.mov", {{"Make", "Canon"}}, false, {}},
        });
}

// A clip is claimed by the braw extension in either letter case or by what its field values say; a
// source path ending in .braw inside a value is enough, while a Sony maker is not. Gamma and gamut
// come with priority 700, the value that the blackmagicBRAW source has in the priority table.
TEST(MetadataInterpreters, Blackmagic) {
    run(BlackmagicMetadataInterpreter(MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings())),
        {
            {"braw extension in capitals",
             "/card/A001.BRAW",
             {},
             true,
             {},
             [](const InterpretedClipMetadata& r) {
                 // With an empty store, the extension is the sole evidence for this format.
                 EXPECT_EQ(r.raw.format, "Blackmagic RAW");
                 // The raw format is set on the record without a candidate behind it, whereas the
                 // ZORV and RED interpreters also list a rawFormat candidate.
                 EXPECT_TRUE(r.candidates.empty());
                 // exifTool is not listed here, although the Sony, ZORV, Fujifilm, RED and
                 // Kinefinity cases expect it in front of the brand's source.
                 EXPECT_EQ(r.sources, std::vector<S>{S::blackmagicBRAW});
                 EXPECT_FALSE(r.camera.model);
             }},
            {"film gen 5 text",
             "/card/A001.mov",
             {{"Camera Model", "Blackmagic Pocket 6K"}, {"Gamma", "Blackmagic Film Gen 5"}},
             true,
             {{T::gamma, "Blackmagic Film Gen 5", S::blackmagicBRAW, C::high, 700},
              {T::gamma, "Blackmagic Film", S::blackmagicBRAW, C::high, 700},
              {T::gamut, "Blackmagic Design Wide Gamut Gen 5", S::blackmagicBRAW, C::high, 700}},
             [](const InterpretedClipMetadata& r) {
                 // The text matches as a whole and also through the shorter name Blackmagic Film
                 // inside it. Both gammas stay in the list, while a gamut comes from the Gen 5
                 // match alone.
                 EXPECT_EQ(r.gammaCandidates.size(), 2u);
                 EXPECT_EQ(r.gamutCandidates.size(), 1u);
             }},
            {"braw inside a value", "/card/A001.mov", {{"Source", "/x/A001.braw"}}, true, {}},
            {"unrelated", "/card/A001.mov", {{"Make", "Sony"}}, false, {}},
        });
}

// No mapping table is passed in; the answers follow from extension, path and field text. Extension
// cvr gives ZORVRAW, cvx ZORVRAW HDE and mxf ZORV MXF, while an mp4 known just by its fields falls
// back to ZORV metadata. Without a better clue the colour is Kurv with ZORV Wide Gamut; CORVEN 47
// in the path, or kurv3 and gmx4 in the fields, make it more specific.
TEST(MetadataInterpreters, ZORV) {
    run(ZORVMetadataInterpreter(),
        {
            {"cvr with an empty store",
             "/card/A001C001_240101_R1AB.cvr",
             {},
             true,
             {{T::cameraManufacturer, "ZORV", S::zorvMetadata, C::exact, 700},
              {T::rawFormat, "ZORVRAW", S::zorvMetadata, C::high, 700},
              {T::gamma, "Kurv", S::zorvMetadata, C::high, 700},
              {T::gamut, "ZORV Wide Gamut", S::zorvMetadata, C::high, 700},
              {T::colorScience, "ZORV Kurv", S::zorvMetadata, C::high, 700},
              {T::clipName, "A001C001_240101_R1AB", S::zorvMetadata, C::medium, 700}},
             [](const InterpretedClipMetadata& r) {
                 EXPECT_EQ(r.camera.manufacturer, "ZORV");
                 // Neither the path nor the empty store names a model, so it stays absent while
                 // the maker is known. absentTypes asks the same of the candidates and adds the
                 // frame rate.
                 EXPECT_FALSE(r.camera.model);
                 EXPECT_EQ(r.raw.format, "ZORVRAW");
                 EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::zorvMetadata}));
             },
             std::nullopt,
             {T::cameraModel, T::formatFPS}},
            {"ExifTool's running time past a day is no start timecode",
             "/card/CORVEN47/A001.mxf",
             {{"Main:StartTimecode", "24:01:26"}},
             true,
             {},
             [](const InterpretedClipMetadata& r) { EXPECT_TRUE(r.timecodeCandidates.empty()); }},
            {"cvx is HDE",
             "/card/A001.cvx",
             {},
             true,
             {{T::rawFormat, "ZORVRAW HDE", S::zorvMetadata, C::high, 700}}},
            {"mxf naming zorvraw stays MXF",
             "/card/A001.mxf",
             {{"Format", "zorvraw"}},
             true,
             {{T::rawFormat, "ZORV MXF", S::zorvMetadata, C::high, 700}}},
            {"ProRes flavour from the codec",
             "/card/A001.mov",
             {{"Application Name", " zorv "}, {"Comment", "corven nuro kw"}},
             true,
             {{T::rawFormat, "ZORV ProRes 422 HQ", S::zorvMetadata, C::high, 700},
              {T::cameraModel, "CORVEN Nuro KW", S::zorvMetadata, C::exact, 700}},
             {},
             std::string("apch")},
            {"CORVEN 47 implies Kurv4 and Wide Gamut 4, timecode gets frames",
             "/card/CORVEN47/A001.mov",
             {{"Timecode", "10:00:00"},
              {"Rounded Timecode Timebase", "25"},
              {"Drop Frame", "TRUE"},
              {"Edit Rate", "25p"}},
             true,
             {{T::gamma, "Kurv4", S::zorvMetadata, C::high, 700},
              {T::gamut, "ZORV Wide Gamut 4", S::zorvMetadata, C::high, 700},
              {T::colorScience, "ZORV VERIDIA / Kurv4", S::zorvMetadata, C::high, 700},
              {T::formatFPS, "25p", S::zorvMetadata, C::high, 700}},
             [](const InterpretedClipMetadata& r) {
                 // front() on an empty vector is undefined, hence ASSERT. The brand's own timecode
                 // is expected in first place, which the source check further down confirms.
                 ASSERT_FALSE(r.timecodeCandidates.empty());
                 const auto& tc = r.timecodeCandidates.front();
                 // The field holds three parts, 10:00:00, a form that firstTimecode() refuses. The
                 // ZORV reading appends 00 frames to complete it.
                 EXPECT_EQ(tc.startTimecode, "10:00:00:00");
                 EXPECT_EQ(tc.fps, 25.0);
                 // The text TRUE becomes a boolean. The comparison is with an optional, so an
                 // absent flag fails too.
                 EXPECT_EQ(tc.isDropFrame, true);
                 // The text from before the frames were added is kept, here under a key with
                 // capitals and not a normalized one. at() throws on a missing key, which would
                 // end this test together with the cases still to come.
                 EXPECT_EQ(tc.rawFields.at("StartTimecode"), "10:00:00");
                 EXPECT_EQ(tc.source, S::zorvMetadata);
                 // The model is read from the folder name CORVEN47 and written with a blank.
                 EXPECT_EQ(r.camera.model, "CORVEN 47");
                 // The recording keeps the rate as text, 25p, while the timecode above holds it as
                 // the number 25.0.
                 EXPECT_EQ(r.recording.formatFPS, "25p");
             }},
            {"kurv3 with gmx4",
             "/card/A001.mp4",
             {{"Look", "kurv3"}, {"Gamut", "gmx4"}},
             true,
             {{T::gamma, "Kurv3", S::zorvMetadata, C::high, 700},
              {T::gamut, "ZORV Wide Gamut 4", S::zorvMetadata, C::high, 700},
              {T::colorScience, "ZORV Kurv", S::zorvMetadata, C::high, 700},
              {T::rawFormat, "ZORV metadata", S::zorvMetadata, C::high, 700}}},
            {"other maker", "/card/A001.mov", {{"Make", "Canon"}}, false, {}},
        });
}

// The gamut is deduced from the gamma and so carries medium confidence next to a high gamma. F-Log
// brings F-Gamut, unless 709 stands as a word of its own, as in clip_709, which gives Rec.709.
// PROVIA is kept as a picture profile but gives neither gamma nor gamut, whereas ETERNA does count
// as a gamma.
TEST(MetadataInterpreters, Fujifilm) {
    run(FujifilmMetadataInterpreter(MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings())),
        {
            {"X-H2S model from the store",
             "/card/DSCF0001.MOV",
             {{"Model", "X-H2S"}, {"Film Mode", "F-Log2"}},
             true,
             {{T::cameraManufacturer, "Fujifilm", S::fujifilmMetadata, C::high, 600},
              {T::cameraModel, "X-H2S", S::fujifilmMetadata, C::high, 600},
              {T::gamma, "F-Log2", S::fujifilmMetadata, C::high, 600},
              {T::gamut, "F-Gamut", S::fujifilmMetadata, C::medium, 600},
              {T::pictureProfile, "F-Log2", S::fujifilmMetadata, C::high, 600}},
             [](const InterpretedClipMetadata& r) {
                 // The clip has no maker field, so the name follows from recognising the brand.
                 EXPECT_EQ(r.camera.manufacturer, "Fujifilm");
                 // The colour science does not follow the film mode: the text is the same for
                 // F-Log2 here and for PROVIA in the next case.
                 EXPECT_EQ(r.raw.colorScience, "Fujifilm F-Log");
                 EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::fujifilmMetadata}));
             }},
            {"brand word as model: from the table",
             "/card/xh2s/DSCF0001.MOV",
             {{"Model", " FUJIFILM "}, {"Film Mode", "PROVIA"}},
             true,
             {{T::cameraModel, "X-H2S", S::fujifilmMetadata, C::high, 600},
              {T::pictureProfile, "PROVIA", S::fujifilmMetadata, C::high, 600}},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.raw.colorScience, "Fujifilm F-Log"); },
             std::nullopt,
             {T::gamma, T::gamut}},
            {"flog in the path, 709 elsewhere gives Rec.709 gamut",
             "/card/flog/clip_709.mov",
             {},
             true,
             {{T::gamma, "F-Log", S::fujifilmMetadata, C::high, 600},
              {T::gamut, "Rec.709", S::fujifilmMetadata, C::medium, 600}}},
            {"hex identifier is not 709",
             "/card/flog/a709f.mov",
             {},
             true,
             {{T::gamut, "F-Gamut", S::fujifilmMetadata, C::medium, 600}}},
            {"eterna",
             "/card/fuji.mov",
             {{"Film Mode", "ETERNA"}},
             true,
             {{T::gamma, "ETERNA", S::fujifilmMetadata, C::high, 600}}},
            {"unrelated", "/card/clip.mov", {{"Make", "Canon"}}, false, {}},
        });
}

// Two routes lead to D-Log. A colour mode in the fields is read with high confidence and no
// warning. A ProRes clip tagged BT.709 gets D-Log and D-Gamut by inference, with medium confidence
// and a warning that says so. An encoder of DaVinci Resolve blocks the inference, since in an
// exported file the 709 tag may well be true.
TEST(MetadataInterpreters, DJI) {
    // Warnings are compared as whole strings, so the wording and the blanks at the joins of these
    // literals count. This text belongs to clips whose model is Inspire 3.
    const std::string inspire = "DJI Inspire 3 ProRes color profile inferred as D-Log / D-Gamut because the "
                                "container exposes only Rec.709 "
                                "transfer tags.";
    // The same inference where no model is known and the folder name alone points to DJI; the text
    // says sample in place of the model.
    const std::string sample = "DJI ProRes sample color profile inferred as D-Log / D-Gamut because the "
                               "container exposes only Rec.709 "
                               "transfer tags.";
    // Where Model holds just the brand word DJI, the camera is looked up in the table from the
    // rest of the clip. The path then names two, mavic3pro and osmo action 5, and Mavic 3 Pro is
    // expected.
    run(DJIMetadataInterpreter(MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings())),
        {
            {"Inspire 3 ProRes tagged Rec.709",
             "/card/clip.mov",
             {{"Model", "Inspire 3"},
              {"Transfer Function", "ITU-R BT.709"},
              {"Compressor", "Apple ProRes 422 HQ"}},
             true,
             {{T::gamma, "D-Log", S::djiMetadata, C::medium, 600, {inspire}},
              {T::gamut, "D-Gamut", S::djiMetadata, C::medium, 600, {inspire}},
              {T::pictureProfile, "D-Log", S::djiMetadata, C::high, 600}},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.raw.colorScience, "DJI D-Log"); },
             std::string("apch")},
            {"unknown model under a dji folder",
             "/DJI_footage/clip.mov",
             {{"Transfer Function", "ITU-R BT.709"}},
             true,
             {{T::gamma, "D-Log", S::djiMetadata, C::medium, 600, {sample}},
              {T::gamut, "D-Gamut", S::djiMetadata, C::medium, 600, {sample}}},
             {},
             std::string("apch")},
            {"DaVinci Resolve export: no inference",
             "/DJI_footage/clip.mov",
             {{"Encoder", "DaVinci Resolve"}, {"Transfer Function", "ITU-R BT.709"}},
             true,
             {},
             {},
             std::string("apch"),
             {T::gamma}},
            {"color mode D-Log",
             "/card/dji.mov",
             {{"Color Mode", "D-Log"}},
             true,
             {{T::gamma, "D-Log", S::djiMetadata, C::high, 600},
              {T::gamut, "D-Gamut", S::djiMetadata, C::medium, 600}}},
            {"color mode D-Log M and Normal",
             "/card/dji.mov",
             {{"Color Mode", "D-Log M"}},
             true,
             {{T::gamma, "D-Log M", S::djiMetadata, C::high, 600}}},
            {"normal",
             "/card/dji.mov",
             {{"Color Mode", "Normal"}},
             true,
             {{T::gamma, "Rec.709", S::djiMetadata, C::high, 600}}},
            {"CinemaDNG",
             "/card/DJI_0001.dng",
             {{"Make", "DJI"}, {"Photometric Interpretation", "Color Filter Array"}},
             true,
             {{T::gamma, "Linear RAW", S::djiMetadata, C::high, 600},
              {T::gamut, "DJI Camera Native", S::djiMetadata, C::medium, 600},
              {T::pictureProfile, "CinemaDNG RAW", S::djiMetadata, C::high, 600},
              {T::rawFormat, "CinemaDNG", S::djiMetadata, C::high, 600}},
             [](const InterpretedClipMetadata& r) {
                 // The dng extension alone does not make a clip DJI's, as the Leica file at the
                 // end of this table shows; maker and file name do so here.
                 EXPECT_EQ(r.raw.format, "CinemaDNG");
                 // The text differs from the DJI D-Log of the ProRes case, in keeping with a gamma
                 // of Linear RAW.
                 EXPECT_EQ(r.raw.colorScience, "DJI CinemaDNG");
             }},
            {"model from table, osmo action 5",
             "/card/mavic3pro/osmo action 5.mov",
             {{"Model", "DJI"}},
             true,
             {{T::cameraModel, "Mavic 3 Pro", S::djiMetadata, C::high, 600}}},
            {"d log across two words",
             "/card/dji.mov",
             {{"Picture Profile", "field log"}},
             true,
             {{T::gamma, "D-Log", S::djiMetadata, C::high, 600}}},
            {"non-DJI dng", "/card/IMG_0001.dng", {{"Make", "Leica"}}, false, {}},
        });
}

// The R3D extension is enough for a full set of answers: with an empty store, maker and raw format
// are exact, and Log3G10, REDWideGamutRGB and IPP2 are filled in with high confidence. A .mov is
// claimed through its fields instead, and Quality HQ then extends the format to REDCODE RAW HQ.
TEST(MetadataInterpreters, RED) {
    run(REDMetadataInterpreter(),
        {
            {"r3d with an empty store",
             "/card/A001_C002.R3D",
             {},
             true,
             {{T::cameraManufacturer, "RED", S::redR3D, C::exact, 700},
              {T::rawFormat, "REDCODE RAW", S::redR3D, C::exact, 700},
              {T::gamma, "Log3G10", S::redR3D, C::high, 700},
              {T::gamut, "REDWideGamutRGB", S::redR3D, C::high, 700},
              {T::colorScience, "IPP2", S::redR3D, C::high, 700}},
             [](const InterpretedClipMetadata& r) {
                 EXPECT_EQ(r.raw.format, "REDCODE RAW");
                 EXPECT_EQ(r.raw.colorScience, "IPP2");
                 EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::redR3D}));
             }},
            {"RED keys",
             "/card/clip.mov",
             {{"Quality", "HQ"},
              {"Camera Type", "V-RAPTOR"},
              {"Video Format", "8K VV"},
              {"Reel Number", "A001"}},
             true,
             {{T::rawFormat, "REDCODE RAW HQ", S::redR3D, C::exact, 700},
              {T::cameraModel, "V-RAPTOR", S::redR3D, C::exact, 700},
              {T::sensorMode, "8K VV", S::redR3D, C::exact, 700},
              {T::reel, "A001", S::redR3D, C::exact, 700}},
             [](const InterpretedClipMetadata& r) {
                 // Camera Type names the camera in this case, but holds the letter A in the next
                 // one, where Model has to win. A change to the choice between the two fields has
                 // to satisfy both.
                 EXPECT_EQ(r.camera.model, "V-RAPTOR");
                 // The Video Format field serves twice, as the sensorMode candidate and as the
                 // recording's video format.
                 EXPECT_EQ(r.recording.videoFormat, "8K VV");
             }},
            {"Camera Type is a letter code, Model names the camera",
             "/card/A001_C002.R3D",
             {{"Main:CameraType", "A"}, {"Main:Model", "V-RAPTOR 8K VV"}},
             true,
             {{T::cameraModel, "V-RAPTOR 8K VV", S::redR3D, C::exact, 700}},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.camera.model, "V-RAPTOR 8K VV"); }},
            {"unrelated", "/card/clip.mov", {{"Make", "Canon"}}, false, {}},
        });
}

// The source is heuristic throughout, but with two priorities: gamma and gamut carry 650, the
// other candidates the 100 that the priority table gives to heuristic. A KineRAW folder identifies
// the maker and must not suggest a gamma, whereas a folder named log under kinefinity gives
// KineLOG.
TEST(MetadataInterpreters, Kinefinity) {
    run(KinefinityMetadataInterpreter(MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings())),
        {
            {"KineRAW folder, empty store",
             "/Shoot/KineRAW/A001.mov",
             {},
             true,
             {{T::cameraManufacturer, "Kinefinity", S::heuristic, C::medium, 100}},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.camera.manufacturer, "Kinefinity"); },
             std::nullopt,
             {T::gamma, T::gamut}},
            {"kinelog3",
             "/Shoot/A001.mov",
             {{"Kinefinity Camera Model", "MAVO Edge 6K"},
              {"Gamma", "KineLOG3"},
              {"Timecode", "01:00:00:00"},
              {"Kinefinity Camera Exposure Index Asa", "800"},
              {"Unique Camera Model", "MAVO Edge 6K"}},
             true,
             {{T::gamma, "KineLOG3", S::heuristic, C::high, 650},
              {T::gamut, "KineCOLOR", S::heuristic, C::high, 650},
              {T::cameraModel, "MAVO Edge 6K", S::heuristic, C::high, 100},
              {T::iso, "800", S::heuristic, C::high, 100},
              {T::startTimecode, "01:00:00:00", S::heuristic, C::high, 100}},
             [](const InterpretedClipMetadata& r) {
                 // The ISO is taken from the field with the exposure index, as no field of this
                 // clip is called ISO.
                 EXPECT_EQ(r.recording.iso, "800");
                 ASSERT_FALSE(r.timecodeCandidates.empty());
                 // The brand's own timecode is looked for at the end of the list here, while the
                 // Sony and ZORV cases find theirs at the front.
                 EXPECT_EQ(r.timecodeCandidates.back().source, S::heuristic);
                 // No field gives a rate, so it stays absent and no default is put in.
                 EXPECT_FALSE(r.timecodeCandidates.back().fps);
                 // Counts candidates that read exactly KineLOG. That name is contained in
                 // KineLOG3, and the longer one must shut out the shorter, unlike Kurv3 and
                 // Blackmagic Film Gen 5, where both names stay.
                 int kinelog = 0;
                 for (const auto& c : r.candidates)
                     kinelog += c.value == "KineLOG";
                 EXPECT_EQ(kinelog, 0);
                 EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::heuristic}));
             }},
            {"log folder hint",
             "/Shoot/kinefinity/log/A001.mov",
             {},
             true,
             {{T::gamma, "KineLOG", S::heuristic, C::high, 650},
              {T::gamut, "KineCOLOR", S::heuristic, C::high, 650}}},
            {"generic model kept",
             "/Shoot/A001.mov",
             {{"Make", "Kinefinity"}, {"Model", "Generic Cam"}, {"Kinefinity Camera Model", "MAVO"}},
             true,
             {},
             [](const InterpretedClipMetadata& r) { EXPECT_EQ(r.camera.model, "Generic Cam"); }},
            {"unrelated", "/Shoot/A001.mov", {{"Make", "Sony"}}, false, {}},
        });
}

// Brand recognition with a few colour candidates. Canon is found in the path in capitals and
// reports its own source with priority 600.
TEST(MetadataInterpreters, Placeholders) {
    run(CanonMetadataInterpreter(),
        {{"canon in the path",
          "/CANON_A/clip.mxf",
          {{"Gamma", "Canon Log 2"}},
          true,
          {{T::gamma, "Canon Log 2", S::canonMetadata, C::high, 600}},
          [](const InterpretedClipMetadata& r) {
              EXPECT_EQ(r.sources, (std::vector<S>{S::exifTool, S::canonMetadata}));
          }},
         {"unrelated", "/card/clip.mxf", {}, false, {}}});
    // The brand is matched with its blank: Z CAM as maker is claimed, zcam as a file name is not.
    run(ZCamMetadataInterpreter(), {{"zcam without blank", "/card/zcam.mov", {}, false, {}},
                                    {"Z CAM", "/card/clip.mov", {{"Make", "Z CAM"}}, true, {}}});
    // Confidence and priority are independent. Apple Log is reported with high confidence, yet the
    // heuristic source leaves it at priority 100.
    run(AppleMetadataInterpreter(), {{"apple log",
                                      "/card/clip.mov",
                                      {{"Encoder", "Apple ProRes"}, {"Gamma", "Apple Log"}},
                                      true,
                                      {{T::gamma, "Apple Log", S::heuristic, C::high, 100}}}});
}
