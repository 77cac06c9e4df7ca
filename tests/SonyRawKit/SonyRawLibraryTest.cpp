// The Sony kit: claiming by name, the NonRealTimeMeta sidecar, MediaInfo's fields, the value
// readers and the poster still.
#include "SonyRawKit/SonyRawLibrary.h"
#include "SonyRawKit/SonyNonRealTimeMetaCollector.h"

#include "FakeToolFolder.h"
#include "Fixtures.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

using Kit = SonyRawLibrary;

namespace {

// Puts the body in a root element with a default namespace, which the elements inside inherit. The
// nested sidecar further down has no namespace, so the reader has to cope with both.
std::string sidecar(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00\">\n" +
           body + "</NonRealTimeMeta>\n";
}

// Holds several choices for the reader to get right: two time code changes, two capture gamma
// items with different values, a look gamma that differs from the recorded one, unequal capture
// and format rates, and an item no field uses.
const std::string kFullSidecar = sidecar(R"(
  <TargetMaterial umidRef="060A2B340101010501010D43130000000000000000000000000000000000000"/>
  <LtcChangeTable tcFps="24" halfStep="false">
    <LtcChange frameCount="0" value="01020304" status="increment"/>
    <LtcChange frameCount="100" value="05060708" status="increment"/>
  </LtcChangeTable>
  <VideoFormat><VideoFrame videoCodec="X-OCN ST" captureFps="23.98p" formatFps="25P"/></VideoFormat>
  <AcquisitionRecord><Group name="CameraUnitMetadataSet">
    <Item name="CaptureGammaEquation" value="s-log3-cine"/>
    <Item name="CaptureGammaEquation" value="rec709"/>
    <Item name="CaptureColorPrimaries" value="s-gamut3.cine"/>
    <Item name="GammaForLook" value="rec709"/>
    <Item name="ISOSensitivity" value="800"/>
    <Item name="ShutterSpeed_Angle" value="172.8DEG"/>
    <Item name="IrisFNumber" value="T2.8"/>
    <Item name="Other" value="unused"/>
  </Group></AcquisitionRecord>
)");

} // namespace

// A claim needs the .mxf extension and also "sony", "xocn" or "x-ocn" in the name, in whatever
// case. "A.mxf" fails the second condition and "sony.mov" the first. The paths are made up, so the
// name alone decides.
TEST(SonyRawLibrary, ClaimsMxfFilesNamedSonyOrXocn) {
    const Kit kit;
    const struct {
        const char* name;
        bool claimed;
    } cases[] = {{"A.mxf", false},
                 {"A_X-OCN.MXF", true},
                 {"clip_xocn.mxf", true},
                 {"SonyTest.mxf", true},
                 {"sony.mov", false}};
    for (const auto& c : cases)
        EXPECT_EQ(kit.canHandle(fs::path("/nowhere") / c.name), c.claimed) << c.name;
}

TEST(SonyRawLibrary, ValueReaders) {
    // A trailing "p" or "fps" is dropped in either case, with or without a space before it, and so
    // are outer spaces. Another suffix makes the text no number: "29.97i" gives nothing, not
    // 29.97.
    const struct {
        std::optional<std::string> text;
        std::optional<double> rate;
    } rates[] = {{"23.98p", 23.98}, {"25 FPS", 25.0},         {"59.94fps", 59.94},
                 {"25P", 25.0},     {"29.97i", std::nullopt}, {std::nullopt, std::nullopt},
                 {" 24 ", 24.0}};
    for (const auto& c : rates)
        EXPECT_EQ(Kit::doubleValue(c.text), c.rate) << c.text.value_or("<none>");

    // Each text goes through both readers, and a reader returns a name it does not know unchanged.
    // So "s-gamut3.cine" passes through the gamma reader as it is, "BT.2020" is renamed only as a
    // gamut, and "rec709" is known to both.
    const struct {
        const char* text;
        const char* gamma;
        const char* gamut;
    } colours[] = {{"s-log3-cine", "Sony S-Log3", "s-log3-cine"},
                   {"SLog2", "Sony S-Log2", "SLog2"},
                   {"HLG", "HLG", "HLG"},
                   {"rec709", "Rec.709", "Rec.709"},
                   {"s-gamut3.cine", "s-gamut3.cine", "Sony S-Gamut3.Cine"},
                   {"SGamut3", "SGamut3", "Sony S-Gamut3"},
                   {"BT.2020", "BT.2020", "Rec.2020"},
                   {"Cine4", "Cine4", "Cine4"}};
    for (const auto& c : colours) {
        EXPECT_EQ(Kit::normalizedGamma(std::string(c.text)), c.gamma) << c.text;
        EXPECT_EQ(Kit::normalizedGamut(std::string(c.text)), c.gamut) << c.text;
    }

    // A number directly followed by "deg" is read and written out again with at least one decimal,
    // so "180deg" becomes "180.0". Fractions, a space before the unit and text without a number
    // are left as they came.
    const struct {
        const char* text;
        const char* shutter;
    } shutters[] = {{"180deg", "180.0"},
                    {"172.8DEG", "172.8"},
                    {"1/50", "1/50"},
                    {"180 deg", "180 deg"},
                    {"xdeg", "xdeg"}};
    for (const auto& c : shutters)
        EXPECT_EQ(Kit::normalizedShutter(std::string(c.text)), c.shutter) << c.text;

    // The separators matter: "clip xocn lt.mxf" gives LT, while the same name with underscores
    // gives nothing. Text without a variant gives nothing rather than a default.
    const struct {
        const char* text;
        std::optional<std::string> variant;
    } variants[] = {{"clip xocn lt.mxf", "LT"}, {"clip_xocn_lt.mxf", std::nullopt},
                    {"a x-ocn st b", "ST"},     {"x-ocn xt", "XT"},
                    {"x-ocn_g_lt", "LT"},       {"xocn", std::nullopt}};
    for (const auto& c : variants)
        EXPECT_EQ(Kit::xocnVariant(c.text), c.variant) << c.text;
}

// The sidecar files are added one by one, from none to the plain name to the M01 name. The plain
// file is still there at the end, so the last lookup shows which of the two is preferred.
TEST(SonyRawLibrary, ReadsTheSidecarBesideTheClip) {
    kbtest::TempDir dir;
    const auto clip = dir / "A001C003_230101XY.mxf";
    EXPECT_EQ(sonyNonRealTimeMetaSidecar(clip), std::nullopt);
    kbtest::writeFile(dir / "A001C003_230101XY.xml", sidecar("<Item name=\"IrisFNumber\" value=\"F4\"/>"));
    EXPECT_EQ(sonyNonRealTimeMetaSidecar(clip), dir / "A001C003_230101XY.xml");
    kbtest::writeFile(dir / "A001C003_230101XYM01.xml", kFullSidecar);
    EXPECT_EQ(sonyNonRealTimeMetaSidecar(clip), dir / "A001C003_230101XYM01.xml"); // the M01 file first

    // Only the M01 file may be read. The plain one has an aperture of F4, so a mix-up would show
    // in the T2.8 expected below.
    const auto payload = sonyNonRealTimeMetaPayload(clip);
    ASSERT_TRUE(payload);
    // Item names turn into keys behind "sonyxml", in lower case and without the underscore:
    // "ShutterSpeed_Angle" becomes "sonyxmlshutterspeedangle". The time code is the first change's
    // value split into pairs, 01020304 to 01:02:03:04, and the change at frame 100 is passed over.
    const RawMetadataFields expected{
        {"sonyxmlsidecar", "A001C003_230101XYM01.xml"},
        {"sonyxmlvideocodec", "X-OCN ST"},
        {"sonyxmlcapturefps", "23.98p"},
        {"sonyxmlformatfps", "25P"},
        {"sonyxmltimecodefps", "24"},
        {"sonyxmlstarttimecode", "01:02:03:04"},
        {"sonyxmlumid", "060A2B340101010501010D43130000000000000000000000000000000000000"},
        {"sonyxmlcapturegammaequation", "s-log3-cine"}, // the first item of a name wins
        {"sonyxmlcapturecolorprimaries", "s-gamut3.cine"},
        {"sonyxmlgammaforlook", "rec709"},
        {"sonyxmlisosensitivity", "800"},
        {"sonyxmlshutterspeedangle", "172.8DEG"},
        {"sonyxmlirisfnumber", "T2.8"},
    };
    // Compares the whole map, so an extra key, such as one for the "Other" item, fails as well.
    EXPECT_EQ(*payload, expected);
}

TEST(SonyRawLibrary, SidecarsThatGiveNothing) {
    kbtest::TempDir dir;
    // In turn: the expected element is absent, an item is never closed, the file has no content,
    // and a value refers to an external entity, which XML does not allow inside an attribute.
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"noroot", "<Other><Item name=\"IrisFNumber\" value=\"F4\"/></Other>"},
        {"broken", sidecar("<Item name=\"IrisFNumber\" value=\"F4\">")},
        {"empty", ""},
        {"entities", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><NonRealTimeMeta><Item "
                     "name=\"IrisFNumber\" value=\"&e;\"/></NonRealTimeMeta>"},
    };
    for (const auto& c : cases) {
        kbtest::writeFile(dir / (std::string(c.name) + ".xml"), c.xml);
        const auto payload = sonyNonRealTimeMetaPayload(dir / (std::string(c.name) + ".mxf"));
        // A payload may still come back, since it can hold just the sidecar's name, so only the
        // aperture key is checked. If the entity were expanded, that key would appear.
        EXPECT_FALSE(payload && payload->count("sonyxmlirisfnumber")) << c.name;
    }

    // The element need not be the root; a 7-digit first increment gives no time code, even when a
    // later one has 8 digits.
    kbtest::writeFile(dir / "nested.xml",
                      "<Root><NonRealTimeMeta/><LtcChange value=\"0102030\" status=\"increment\"/>"
                      "<LtcChange value=\"05060708\" status=\"increment\"/>"
                      "<LtcChange value=\"09\" status=\"end\"/></Root>");
    const auto nested = sonyNonRealTimeMetaPayload(dir / "nested.mxf");
    ASSERT_TRUE(nested);
    // The payload exists because the element was found below the root. The first increment,
    // 0102030, is one digit short, and the search must not go on to 05060708, so the file's name
    // is all that is left.
    EXPECT_EQ(*nested, (RawMetadataFields{{"sonyxmlsidecar", "nested.xml"}}));
}

// Both sources supply values here, and the checks show which one each field is taken from.
TEST(SonyRawLibrary, MetadataFromMediaInfoAndTheSidecar) {
    kbtest::FakeToolFolder tools;
    // The key "SonyXML.ISOSensitivity" becomes the same one the sidecar's ISO item gets once case
    // and the dot are gone, so the two sources compete for a single field: 3200 here, 800 in the
    // sidecar.
    tools.addLogging("mediainfo", R"({"Model":"VENICE 2","FrameRate":"50","Reel":"A001",
        "SonyXML.ISOSensitivity":"3200"})");
    const auto clip = tools.path() / "A001C003_XOCN.mxf";
    kbtest::writeFile(tools.path() / "A001C003_XOCNM01.xml", kFullSidecar);
    // Only the fake folder is searched, so a MediaInfo installed on the machine cannot answer
    // instead. The clip itself is never written; the fake tool needs only its name.
    const auto record = Kit(tools.onlyHere()).extractMetadata(clip);
    EXPECT_EQ(tools.loggedArguments("mediainfo"), "--Output=JSON\n" + clip.string() + "\n");
    EXPECT_EQ(record.cameraManufacturer, "Sony");
    EXPECT_EQ(record.cameraModel, "VENICE 2");
    // The variant comes from the sidecar's codec text, as the clip's name has XOCN but no variant
    // after it.
    EXPECT_EQ(record.rawFormat, "Sony X-OCN ST");
    EXPECT_EQ(record.codecVariant, "ST");
    EXPECT_EQ(record.clipName, "A001C003_XOCN");
    EXPECT_EQ(record.reel, "A001");
    EXPECT_EQ(record.startTimecode, "01:02:03:04");
    // Three rates from three places in the sidecar: the time code table's 24, the capture rate
    // 23.98p and the format rate 25P. The last is preferred to MediaInfo's frame rate of 50.
    EXPECT_EQ(record.timecodeFPS, 24.0);
    EXPECT_EQ(record.recordingFPS, 23.98);
    EXPECT_EQ(record.playbackFPS, 25.0);
    // Recorded in S-Log3 with a Rec.709 monitoring look: the recorded curve is reported.
    EXPECT_EQ(record.captureGamma, "Sony S-Log3");
    EXPECT_EQ(record.captureGamut, "Sony S-Gamut3.Cine");
    EXPECT_EQ(record.colorScience, "Sony");
    EXPECT_EQ(record.iso, "3200"); // MediaInfo's key is merged first and keeps its value
    EXPECT_EQ(record.shutter, "172.8");
    EXPECT_EQ(record.aperture, "T2.8");
    EXPECT_EQ(record.duration, std::nullopt);
    EXPECT_EQ(record.warnings,
              std::vector<std::string>{
                  "Sony RAW SDK or Media Extension unavailable; using bundled CLI fallback metadata"});
    EXPECT_EQ(record.rawPayload.at("sonyxmlsidecar"), "A001C003_XOCNM01.xml");

    // Only a look item: it still serves as the fallback.
    kbtest::writeFile(tools.path() / "B_sony.xml", sidecar("<Item name=\"GammaForLook\" value=\"HLG\"/>"));
    // The clip's sidecar has no capture gamma item, so the look's value is used. In the clip
    // above, where both exist, it is not.
    EXPECT_EQ(Kit(tools.onlyHere()).extractMetadata(tools.path() / "B_sony.mxf").captureGamma, "HLG");
}

// With no tool and no sidecar, the record is made from the file's name and fixed defaults. The
// variant LT is read from "Clip XOCN LT".
TEST(SonyRawLibrary, WithoutSourcesTheDefaultsAndBothWarnings) {
    kbtest::FakeToolFolder none;
    const Kit kit(none.onlyHere());
    EXPECT_EQ(kit.availability(), RawLibraryAvailability::notInstalled);
    // The local variable kit does not get in the way: a name before :: is looked up only among
    // namespaces, types and templates.
    kit::RawClipMetadata expected;
    expected.cameraManufacturer = "Sony";
    expected.rawFormat = "Sony X-OCN LT";
    expected.codecVariant = "LT";
    expected.clipName = "Clip XOCN LT";
    expected.captureGamma = "Sony S-Log3";
    expected.captureGamut = "Sony S-Gamut3.Cine";
    expected.colorScience = "Sony";
    expected.warnings = {"Sony RAW SDK or Media Extension unavailable; using bundled CLI fallback metadata",
                         "MediaInfo unavailable or returned no Sony MXF metadata"};
    // Compares whole records, so a field filled without a source, or a third warning, fails the
    // test.
    EXPECT_EQ(kit.extractMetadata(none.path() / "Clip XOCN LT.mxf"), expected);

    kbtest::FakeToolFolder failing;
    failing.addLogging("mediainfo", "{}", 4);
    failing.addLogging("ffprobe", "");
    // Being found is enough for the kit to count as available; whether the tools give a useful
    // answer is not asked. The record still gets both warnings when they do not.
    EXPECT_EQ(Kit(failing.onlyHere()).availability(), RawLibraryAvailability::available);
    EXPECT_EQ(Kit(failing.onlyHere()).extractMetadata(failing.path() / "a_sony.mxf").warnings.size(), 2u);
}

TEST(SonyRawLibrary, RealMediaInfoOnAnMxfClip) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg or mediainfo is not installed";
    kbtest::FakeToolFolder tools;
    const auto clip = kbtest::makeClip(tools.path() / "A001_sony.mxf",
                                       {"-c:v", "mpeg2video", "-c:a", "pcm_s16le"}, 0.5, "320x240");
    // The system's tools are searched after the fake folder, which holds none here, so the real
    // MediaInfo answers.
    const auto record = Kit(tools.thenSystem()).extractMetadata(clip);
    // The track list is one text entry: it fills the payload, but no alias reaches into it.
    EXPECT_EQ(record.warnings.size(), 1u);
    // An answer with content removes the second warning, which leaves the one about the missing
    // SDK.
    EXPECT_FALSE(record.rawPayload.empty());
    // Neither the name nor the MPEG-2 content gives a variant, so the general format name is used,
    // and the gamma below is the kit's default.
    EXPECT_EQ(record.rawFormat, "Sony RAW / X-OCN");
    EXPECT_EQ(record.captureGamma, "Sony S-Log3");
}

TEST(SonyRawLibrary, StillIsAPoster) {
    RawPreviewOptions options;
    options.maxWidth = 320;
    options.maxHeight = 180;
    options.quality = 0.9;
    // The path does not exist, so the still is drawn without reading a clip.
    const auto still = Kit().generatePreview("/nowhere/A_sony.mxf", options);
    EXPECT_EQ(still.width, 320);
    EXPECT_EQ(still.height, 180);
    EXPECT_EQ(still.sourceLibrary, "sonyrawkit");
    // Nothing was decoded, so no gamma is claimed, even though the metadata of such a clip would
    // report a default one.
    EXPECT_EQ(still.appliedGamma, std::nullopt);
    EXPECT_EQ(still.warnings, std::vector<std::string>{"Sony RAW decoder unavailable"});
    // Loads the bytes again to show that the image really has the reported size.
    EXPECT_EQ(QImage::fromData(still.imageData.data(), int(still.imageData.size())).size(), QSize(320, 180));
}
