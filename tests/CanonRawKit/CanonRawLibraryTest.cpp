// The Canon RAW kit: claiming by name, the three tool runs and their precedence, the text rules,
// and the embedded preview with its poster fallbacks.
#include "CanonRawKit/CanonRawLibrary.h"

#include "GenericRawKit/RawProcessError.h"

#include "FakeToolFolder.h"
#include "Fixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Drives CanonRawLibrary with fake exiftool, ffprobe and mediainfo programs whose output and exit
// status are chosen by the test. A test fills a FakeToolFolder, builds the library from that
// folder's environment, and checks the record or still it gets, often together with the arguments
// the tools logged. Paths under /nowhere do not need to exist, because the fakes print their
// canned output without reading a clip. Stills use a JPEG encoded in memory and a 640x360 box. The
// last test runs the installed tools on a generated clip and is skipped when one of them is
// absent.
std::string jpegBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toStdString();
}

RawPreviewOptions options640() {
    RawPreviewOptions o;
    o.maxWidth = 640;
    o.maxHeight = 360;
    o.quality = 0.8;
    return o;
}

// Points the temporary folder at a test folder while it lives.
class TemporaryFolderScope {
public:
    // No output file of the kit is left behind (other tests' folders may be here too).
    bool noKitFilesLeft() const {
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.path().filename().string().rfind("CanonRawKit-", 0) == 0)
                return false;
        return true;
    }

private:
    // Must be declared before temporary_, which is initialised from its path. Destruction runs the
    // other way round, so the redirection ends before the folder object goes.
    kbtest::TempDir dir_;
    const kbtest::TemporaryFolder temporary_{dir_.path()};
};

} // namespace

TEST(CanonRawLibrary, ClaimsByExtensionAndMxfNames) {
    const CanonRawLibrary kit;
    // The extensions crm and rmf are enough by themselves, in either letter case. An mxf file also
    // needs canon, crm or craw in its name, so "A001.mxf" is refused. "canon.mov" has the word but
    // the wrong extension, and "crm" is a bare name without an extension.
    const struct {
        const char* name;
        bool claimed;
    } cases[] = {{"A001C001.CRM", true}, {"B.rmf", true},     {"CANON_A001.MXF", true}, {"x_crm.mxf", true},
                 {"x_CRAW.mxf", true},   {"A001.mxf", false}, {"canon.mov", false},     {"crm", false}};
    for (const auto& c : cases)
        EXPECT_EQ(kit.canHandle(fs::path("/nowhere") / c.name), c.claimed) << c.name;
    try {
        kit.extractMetadata("/nowhere/A001.mxf");
        ADD_FAILURE() << "A001.mxf was read";
    } catch (const RawKitError& e) {
        EXPECT_EQ(e.kind(), RawKitError::Kind::unsupportedFile);
        // The message carries only the file name, not the folder.
        EXPECT_STREQ(e.what(), "CanonRawKit cannot handle A001.mxf");
    }
}

TEST(CanonRawLibrary, WithoutExifToolAFallbackRecord) {
    kbtest::FakeToolFolder none;
    // ExifTool alone decides availability. With only ffprobe present the kit counts as not
    // installed, and the empty log at the end shows that ffprobe was not even started.
    none.addLogging("ffprobe", "{}"); // does not count
    const CanonRawLibrary kit(none.onlyHere());
    EXPECT_EQ(kit.availability(), RawLibraryAvailability::notInstalled);
    // Whole records are compared, so a field that is filled unexpectedly fails the test as well as
    // a missing one.
    kit::RawClipMetadata expected;
    expected.cameraManufacturer = "Canon";
    expected.rawFormat = "Canon Cinema RAW Light";
    expected.rawPayload = {{"fileName", "A001.crm"}};
    expected.warnings = {"ExifTool unavailable; Canon RAW metadata fallback could not run"};
    EXPECT_EQ(kit.extractMetadata("/nowhere/A001.crm"), expected);
    EXPECT_EQ(none.loggedArguments("ffprobe"), "");
}

TEST(CanonRawLibrary, MergesTheThreeToolsInTheirOrderOfPrecedence) {
    kbtest::FakeToolFolder tools;
    // The three outputs disagree on purpose, so that each result tells which tool won. The
    // duration is 99 here, 12.0 from ffprobe and 12.5 from MediaInfo; the frame rate is 50, 24 and
    // 30000/1001.
    tools.addLogging("exiftool", R"([{"Main:Model":"EOS C70","Main:Quality":"RAW Light","Main:TimeCode":"1",
        "Main:VideoFrameRate":"50","Main:Duration":"99","Main:CanonLog":"Canon Log 3","Main:ColorSpace":"Cinema Gamut",
        "Main:ISO":"800","Main:RecommendedExposureIndex":"1600","Main:ColorTemperature":"5600",
        "Main:ShutterSpeed":"1/50","Main:FNumber":"inf","Main:LensModel":"0MM F/0","Main:FocalLength":"35mm",
        "Main:NDFilter":"2 stops"}])");
    tools.addLogging("ffprobe", R"({"format":{"duration":"12.0","tags":{"timecode":"01:00:00:00"}},
        "r_frame_rate":"24"})");
    tools.addLogging("mediainfo", R"({"FrameRate":"30000/1001","Duration":"12.5","Gamma":"HLG",
        "colour_primaries":"BT.709"})");
    const CanonRawLibrary kit(tools.onlyHere());
    // The name has to contain CANON, or the mxf extension would not be claimed and the call would
    // throw.
    const auto clip = tools.path() / "A001C002_CANON.mxf";
    const auto record = kit.extractMetadata(clip);

    // The fakes log one argument per line, so this pins the exact tags and their order, with the
    // clip last.
    std::string expectedArgs;
    for (const char* a : {"-G3",
                          "-j",
                          "-FileType",
                          "-MIMEType",
                          "-MajorBrand",
                          "-CompressorVersion",
                          "-Make",
                          "-Model",
                          "-CanonModelID",
                          "-CanonImageType",
                          "-RecordMode",
                          "-Quality",
                          "-CompressorID",
                          "-ImageWidth",
                          "-ImageHeight",
                          "-ExifImageWidth",
                          "-ExifImageHeight",
                          "-VideoFrameRate",
                          "-PlaybackFrameRate",
                          "-Duration",
                          "-TimeCode",
                          "-FrameRate",
                          "-OriginalFrameRate",
                          "-ImageDescription",
                          "-UserID",
                          "-ISO",
                          "-RecommendedExposureIndex",
                          "-SensitivityType",
                          "-ColorTemperature",
                          "-WhiteBalance",
                          "-WBShiftAB",
                          "-WBShiftGM",
                          "-ExposureTime",
                          "-ShutterSpeed",
                          "-ShutterSpeedValue",
                          "-NDFilter",
                          "-FNumber",
                          "-Aperture",
                          "-LensModel",
                          "-Lens",
                          "-FocalLength",
                          "-PictureStyle",
                          "-ColorSpace",
                          "-HDR-PQ"})
        expectedArgs += std::string(a) + "\n";
    EXPECT_EQ(tools.loggedArguments("exiftool"), expectedArgs + clip.string() + "\n");
    // The interval %+#1 limits ffprobe to the first packet, so it need not read through a long
    // clip.
    EXPECT_EQ(tools.loggedArguments("ffprobe"),
              "-v\nquiet\n-read_intervals\n%+#1\n-show_format\n-show_streams\n"
              "-of\njson\n" +
                  clip.string() + "\n");
    EXPECT_EQ(tools.loggedArguments("mediainfo"), "--Output=JSON\n" + clip.string() + "\n");

    EXPECT_EQ(record.cameraManufacturer, "Canon");
    EXPECT_EQ(record.cameraModel, "EOS C70");
    EXPECT_EQ(record.rawFormat, "Canon Cinema RAW Light");
    // "RAW Light" from the Quality tag is written out to the full codec name.
    EXPECT_EQ(record.codecVariant, "Cinema RAW Light");
    EXPECT_EQ(record.clipName, "A001C002_CANON");
    EXPECT_EQ(record.startTimecode, "01:00:00:00"); // ffprobe's, before MediaInfo's and ExifTool's
    ASSERT_TRUE(record.timecodeFPS);                // MediaInfo's, before the others
    EXPECT_NEAR(*record.timecodeFPS, 29.97, 0.001);
    // A single rate, 30000/1001 or about 29.97, fills the timecode, recording and playback rates.
    EXPECT_EQ(record.recordingFPS, record.timecodeFPS);
    EXPECT_EQ(record.playbackFPS, record.timecodeFPS);
    // MediaInfo's 12.5 is taken before ffprobe's 12.0 and ExifTool's 99.
    EXPECT_EQ(record.duration, 12.5);
    EXPECT_EQ(record.captureGamma, "Canon Log 3"); // ExifTool's, before MediaInfo's HLG
    // ExifTool's gamut comes before MediaInfo's BT.709, as with the gamma, and gains the "Canon"
    // prefix.
    EXPECT_EQ(record.captureGamut, "Canon Cinema Gamut");
    EXPECT_EQ(record.colorScience, "Canon");
    EXPECT_EQ(record.iso, "800");
    EXPECT_EQ(record.ei, "1600");
    EXPECT_EQ(record.whiteBalance, "5600");
    EXPECT_EQ(record.shutter, "1/50");
    // An infinite f-number means no aperture rather than a value to pass on.
    EXPECT_EQ(record.aperture, std::nullopt);
    // The lens name made of zeros is dropped, and the lens stays unset even though a focal length
    // is present.
    EXPECT_EQ(record.lensModel, std::nullopt);
    EXPECT_EQ(record.nd, "2 stops");
    // The exact list also shows that the warning about colour metadata that is not explicit is
    // absent, since both gamma and gamut were found.
    EXPECT_EQ(record.warnings,
              std::vector<std::string>{
                  "Canon RAW decoder unavailable; using embedded metadata and preview image fallback"});
    // ExifTool's fields enter the payload without a prefix and lose their "Main:" group, while the
    // other tools' fields carry the tool's name. That keeps ffprobe's duration apart from
    // ExifTool's. The values remain the tools' text, such as "12.0".
    EXPECT_EQ(record.rawPayload.at("Model"), "EOS C70");
    EXPECT_EQ(record.rawPayload.at("ffprobe.Duration"), "12.0");
    EXPECT_EQ(record.rawPayload.at("ffprobe.timecode"), "01:00:00:00");
    EXPECT_EQ(record.rawPayload.at("mediaInfo.FrameRate"), "30000/1001");
    // A field the tool did not report gets no entry, not even a blank one.
    EXPECT_EQ(record.rawPayload.count("mediaInfo.Width"), 0u);
}

TEST(CanonRawLibrary, TextRulesOfColourCodecApertureAndLens) {
    // An empty pair of braces means the field must stay unset. In the fifth row FNumber "0" is
    // found first and then rejected, and Aperture "4.0" is not tried in its place; in the sixth
    // there is no FNumber, so Aperture "5.6" is used. That row also shows the focal length
    // standing in when no lens name was given.
    const struct {
        std::string members;
        std::optional<std::string> gamma, gamut, codec, aperture, lens;
        bool explicitColour;
    } cases[] = {
        {R"("Main:Gamma":"C-Log2","Main:ColorSpace":"BT.2020")", "Canon Log 2", "BT.2020", {}, {}, {}, true},
        {R"("Main:Gamma":"CANON LOG")", "Canon Log", {}, {}, {}, {}, false},
        {R"("Main:PictureStyle":"HDR PQ")", "PQ", {}, {}, {}, {}, false},
        {R"("Main:ColorSpace":"bt709")", {}, "BT.709", {}, {}, {}, false},
        {R"("Main:Quality":"CRAW ST","Main:FNumber":"0","Main:Aperture":"4.0","Main:LensModel":"EF50mm -65535")",
         {},
         {},
         "CRAW",
         {},
         {},
         false},
        {R"("Main:CompressorID":"raw","Main:Aperture":"5.6","Main:FocalLength":"35.0 mm")",
         {},
         {},
         "CRAW",
         "5.6",
         "35.0 mm",
         false},
        {R"("Main:CompressorID":"XF-AVC","Main:FNumber":"Infinity")", {}, {}, "XF-AVC", {}, {}, false},
    };
    for (const auto& c : cases) {
        kbtest::FakeToolFolder tools;
        tools.addLogging("exiftool", "[{" + c.members + "}]");
        const auto record = CanonRawLibrary(tools.onlyHere()).extractMetadata("/nowhere/a.crm");
        EXPECT_EQ(record.captureGamma, c.gamma) << c.members;
        EXPECT_EQ(record.captureGamut, c.gamut) << c.members;
        // Either a gamma or a gamut is enough to set the colour science.
        EXPECT_EQ(record.colorScience,
                  c.gamma || c.gamut ? std::optional<std::string>("Canon") : std::nullopt);
        EXPECT_EQ(record.codecVariant, c.codec) << c.members;
        EXPECT_EQ(record.aperture, c.aperture) << c.members;
        EXPECT_EQ(record.lensModel, c.lens) << c.members;
        // The colour warning, when present, is the last one. It is left out only if gamma and
        // gamut are both known: in this table that is the first row, and one of the two does not
        // suffice.
        EXPECT_EQ(record.warnings.back() == "Canon Log/Gamut metadata was not explicit in this CRM file",
                  !c.explicitColour)
            << c.members;
    }
}

TEST(CanonRawLibrary, TimecodesAndNumbers) {
    // A plain number is taken as a packed 32-bit timecode with two hexadecimal digits per part:
    // 268435456 is 0x10000000, which reads as 10:00:00:00. 4294967296 is 2 to the 32nd and no
    // longer fits, so it comes back as it was, like negative numbers and text with the wrong
    // number of parts. Blank text gives no timecode.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } timecodes[] = {
        {"268435456", "10:00:00:00"}, {"+1", "00:00:00:01"},        {" 10:00:00:00\n", "10:00:00:00"},
        {"10:00:00", "10:00:00"},     {"4294967296", "4294967296"}, {"   ", std::nullopt},
        {std::nullopt, std::nullopt}, {"1:2:3:4:5", "1:2:3:4:5"},   {"-5", "-5"},
    };
    for (const auto& c : timecodes)
        EXPECT_EQ(CanonRawLibrary::normalizedCanonTimecode(c.text), c.expected) << c.text.value_or("<none>");

    // Units after the number are ignored, and empty pieces between slashes are dropped:
    // "//50//2//" leaves 50 and 2, which gives 25. A text with two decimal points is no number at
    // all.
    const struct {
        std::string value;
        std::optional<double> expected;
    } numbers[] = {
        {"25 fps", 25.0},      {"30000/1001", 30000.0 / 1001.0}, {"25/0", 250.0}, {"//50//2//", 25.0},
        {"n/a", std::nullopt}, {"1.2.3", std::nullopt},          {"12.5 s", 12.5}};
    for (const auto& c : numbers) {
        // Map keys are lower case without separators, and "mainframerate" is found by asking for
        // "FrameRate".
        const RawMetadataFields map{{"mainframerate", c.value}};
        EXPECT_EQ(CanonRawLibrary::firstDouble({&map}, {"FrameRate"}), c.expected) << c.value;
    }
    // A blank candidate passes the search on; the first map's "main" key beats a longer key.
    const RawMetadataFields blank{{"framerate", "  "}};
    const RawMetadataFields second{{"videoframerate", "24"}, {"mainframerate", "25"}};
    EXPECT_EQ(CanonRawLibrary::firstValue({&blank, &second}, {"FrameRate"}), "25");
    // When every candidate is blank the result is unset, not an empty string.
    EXPECT_EQ(CanonRawLibrary::firstValue({&blank}, {"FrameRate"}), std::nullopt);
}

TEST(CanonRawLibrary, ToolFailures) {
    kbtest::FakeToolFolder tools;
    tools.addLogging("exiftool", "[{\"Main:Model\":\"EOS R5 C\"}]");
    // Two different failures: ffprobe succeeds but prints something that is not JSON, while
    // MediaInfo prints valid JSON but exits with 3.
    tools.addLogging("ffprobe", "not json");
    tools.addLogging("mediainfo", "{}", 3);
    const auto record = CanonRawLibrary(tools.onlyHere()).extractMetadata("/nowhere/a.crm");
    EXPECT_EQ(record.cameraModel, "EOS R5 C"); // ffprobe and MediaInfo failures are passed over

    // ExifTool is the one tool whose failure ends the extraction. This differs from its absence,
    // which gives the fallback record.
    kbtest::FakeToolFolder failing;
    failing.addLogging("exiftool", "", 1);
    failing.addLogging("ffprobe", "{}");
    EXPECT_THROW(CanonRawLibrary(failing.onlyHere()).extractMetadata("/nowhere/a.crm"), RawProcessError);
    EXPECT_EQ(failing.loggedArguments("ffprobe"), ""); // not run after ExifTool failed
}

TEST(CanonRawLibrary, StillIsTheEmbeddedPreviewOrAPoster) {
    // Has to be in place before the first still is made, so that the kit's output files land in
    // the folder that is checked at the end.
    TemporaryFolderScope temp;
    kbtest::FakeToolFolder tools;
    // Smaller than the 640x360 box, so the size checks below show that an embedded preview is
    // handed on without scaling.
    const std::string jpeg = jpegBytes(160, 90);
    tools.addLogging("exiftool", jpeg);
    const CanonRawLibrary kit(tools.onlyHere());
    auto options = options640();
    const auto still = kit.generatePreview("/nowhere/A001.crm", options);
    EXPECT_EQ(std::string(still.imageData.begin(), still.imageData.end()), jpeg); // unchanged bytes
    EXPECT_EQ(still.width, 160);
    EXPECT_EQ(still.height, 90);
    EXPECT_EQ(still.frameTime, std::nullopt);
    EXPECT_EQ(still.warnings,
              std::vector<std::string>{
                  "Preview extracted from embedded Canon PreviewImage; CRAW payload was not decoded"});
    EXPECT_EQ(tools.loggedArguments("exiftool"), "-b\n-PreviewImage\n/nowhere/A001.crm\n");
    // A target time does not change the result: there is just one embedded picture, and no frame
    // is decoded. That is also why the still above has no frame time.
    options.targetTime = 3.0;
    EXPECT_EQ(kit.generatePreview("/nowhere/A001.crm", options).imageData, still.imageData);

    // Nothing written, a failing run, and bytes that are no image all give the poster.
    const std::string posterWarning = "Embedded Canon PreviewImage unavailable; generated metadata poster";
    // The middle case prints a perfectly good JPEG but exits with 1, so the exit status alone is
    // enough to reject it.
    for (const auto& [out, status] :
         std::vector<std::pair<std::string, int>>{{"", 0}, {jpeg, 1}, {"garbage", 0}}) {
        kbtest::FakeToolFolder bad;
        bad.addLogging("exiftool", out, status);
        const auto poster = CanonRawLibrary(bad.onlyHere()).generatePreview("/nowhere/B.RMF", options640());
        EXPECT_EQ(poster.warnings, std::vector<std::string>{posterWarning}) << out.size() << " " << status;
        EXPECT_EQ(poster.width, 640);
        EXPECT_EQ(poster.height, 360);
        // Decodes the poster as well, because the width and height fields alone would not prove
        // that the bytes are an image of that size.
        EXPECT_EQ(QImage::fromData(poster.imageData.data(), int(poster.imageData.size())).size(),
                  QSize(640, 360));
    }

    kbtest::FakeToolFolder none;
    // A missing tool gives a poster too, but with its own warning, so a user can tell it from a
    // clip without a preview.
    const auto missing = CanonRawLibrary(none.onlyHere()).generatePreview("/nowhere/A001.crm", options640());
    EXPECT_EQ(missing.warnings,
              std::vector<std::string>{
                  "ExifTool unavailable; embedded Canon preview image could not be extracted"});
    EXPECT_TRUE(temp.noKitFilesLeft()); // every temporary output file is gone
}

TEST(CanonRawLibrary, APreviewRunPastItsTimeOutGivesThePoster) {
    TemporaryFolderScope temp;
    kbtest::FakeToolFolder tools;
    // With exec the sleep takes over the shell's process, so stopping the tool stops the sleep. A
    // child sleep could outlive the shell and keep its output open.
    tools.add("exiftool", "echo started >&2\nexec sleep 60\n");
    const auto start = std::chrono::steady_clock::now();
    const auto poster = CanonRawLibrary(tools.onlyHere()).generatePreview("/nowhere/A001.crm", options640());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(poster.warnings,
              std::vector<std::string>{"Embedded Canon PreviewImage unavailable; generated metadata poster"});
    // The lower bound shows that the kit really waited for its time-out. The upper one lies well
    // below the 60 seconds of the sleep, so waiting for the tool to finish by itself would fail.
    EXPECT_GE(took, std::chrono::seconds(19));
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_TRUE(temp.noKitFilesLeft());
}

TEST(CanonRawLibrary, RealToolsOnAnMxfClip) {
    // ffmpeg makes the clip and the other three read it, so all four are needed.
    for (const char* tool : {"ffmpeg", "exiftool", "ffprobe", "mediainfo"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    kbtest::FakeToolFolder tools;
    // CANON in the name makes the kit claim this ordinary MPEG-2 file. The length of 1.0 second
    // and the timecode set here are what the checks below expect back.
    const auto clip = kbtest::makeClip(
        tools.path() / "CANON_A001.mxf",
        {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-timecode", "01:00:00:00"}, 1.0, "320x240");
    // No fake is added to the folder, so the installed tools do the reading.
    const auto record = CanonRawLibrary(tools.thenSystem()).extractMetadata(clip);
    EXPECT_EQ(record.startTimecode, "01:00:00:00");
    ASSERT_TRUE(record.duration);
    EXPECT_NEAR(*record.duration, 1.0, 0.1);
    EXPECT_EQ(record.clipName, "CANON_A001");
    // Shows that ffprobe's output was really merged; the duration above could have come from
    // another tool.
    EXPECT_TRUE(record.rawPayload.count("ffprobe.Duration")) << record.rawPayload.size();
}
