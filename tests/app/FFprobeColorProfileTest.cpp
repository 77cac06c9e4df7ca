// ffprobe colour descriptions and their merge into a clip's existing description.
#include "Services/Tools/FFprobeColorProfile.h"

#include "GenericRawKit/RawCLIProvider.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
using V = VideoSignalType;
using DC = DetectionConfidence;

namespace {
// Turns ffprobe reports into colour descriptions, merges such a description into one the clip
// already has, and runs the adapter on scripts in place of ffprobe. The classification cases pass
// through fromJson, which splices text into a small report with one h264 stream: streamExtra lands
// inside that stream and rest after the streams array, so each must begin with a comma unless it
// is empty. The merge test works on descriptions filled in by hand and needs no report.
std::optional<ClipColorInfo> fromJson(const std::string& streamExtra, const std::string& rest = "") {
    return FFprobeColorProfileAdapter::colorInfoFromJSON(
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264")" + streamExtra + "}]" + rest +
        "}");
}
} // namespace

TEST(FFprobeColorProfile, Classification) {
    struct Case {
        const char* name;
        std::string stream;
        std::string rest;
        V signal;
        std::string colorSpace;
        DC confidence;
        // Expected in both logFormat and cameraGamma.
        std::optional<std::string> log = std::nullopt;
        std::vector<std::string> warnings = {};
    };
    // Log names are found in the tags in either case: "S-Log3" and "s-log3" both give "Sony
    // S-Log3". A log100 transfer names no camera format, so the signal stays unknown and the
    // colour space joins both parts as "Rec.709 / log100". Primaries found only in a frame count
    // as the stream's would. A maxcll tag alone makes the signal HDR but leaves the confidence
    // unknown. Side data listed twice gives its warning twice, since repeats are not removed at
    // this stage.
    const Case cases[] = {
        {"rec709",
         R"(,"color_primaries":"bt709","color_transfer":"bt709","color_space":"bt709","color_range":"tv")",
         "", V::rec709, "Rec.709", DC::high},
        {"pq", R"(,"color_transfer":"smpte2084","color_primaries":"bt2020")", "", V::hdr,
         "Rec.2020 / SMPTE ST 2084 PQ", DC::high},
        {"hlg", R"(,"color_transfer":"arib-std-b67")", "", V::hdr, "HLG", DC::high},
        {"s-log3 tag", R"(,"tags":{"comment":"Shot in S-Log3"})", "", V::log, "Unknown", DC::high,
         "Sony S-Log3"},
        {"s-log3 and gamut", R"(,"tags":{"comment":"s-log3 s-gamut3.cine"})", "", V::log,
         "Sony S-Gamut3.Cine", DC::high, "Sony S-Log3"},
        {"canon log 3", R"(,"tags":{"comment":"canon log 3"})", "", V::log, "Unknown", DC::high,
         "Canon Log 3"},
        {"frame colour", "", R"(,"frames":[{"color_primaries":"bt709"}])", V::rec709, "Rec.709", DC::high},
        {"log100 transfer", R"(,"color_primaries":"bt709","color_transfer":"log100")", "", V::unknown,
         "Rec.709 / log100", DC::medium},
        {"maxcll tag", R"(,"tags":{"maxcll":"1000"})", "", V::hdr, "Unknown", DC::unknown},
        {"mastering side data twice",
         R"(,"side_data_list":[{"side_data_type":"Mastering display metadata"},
                                          {"side_data_type":"Mastering display metadata"}])",
         "",
         V::unknown,
         "Unknown",
         DC::unknown,
         std::nullopt,
         {"HDR mastering display metadata present", "HDR mastering display metadata present"}},
        {"frame's empty side data hides the stream's",
         R"(,"side_data_list":[{"side_data_type":"Content light level metadata"}])",
         R"(,"frames":[{"side_data_list":[]}])", V::unknown, "Unknown", DC::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = fromJson(c.stream, c.rest);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->signalType, c.signal);
        EXPECT_EQ(info->colorSpace, c.colorSpace);
        EXPECT_EQ(info->confidence, c.confidence);
        EXPECT_EQ(info->logFormat, c.log);
        EXPECT_EQ(info->cameraGamma, c.log);
        EXPECT_EQ(info->colorWarnings, c.warnings);
        EXPECT_EQ(info->detectionSources, std::vector<std::string>{"ffprobe"});
        EXPECT_EQ(info->detectedCodec, "h264");
    }
    // Without a video stream there is no description at all, which differs from one whose values
    // are "Unknown".
    auto audio = FFprobeColorProfileAdapter::colorInfoFromJSON(R"({"streams":[{"codec_type":"audio"}]})");
    EXPECT_FALSE(audio);
    // A name without a readable form comes back unchanged, "PC" is matched despite its capitals,
    // and "unknown" counts as no value.
    EXPECT_EQ(ffprobeReadableColor(std::string("bt2020nc")), "bt2020nc");
    EXPECT_EQ(ffprobeReadableColor(std::string("PC")), "Full");
    EXPECT_EQ(ffprobeReadableColor(std::string("unknown")), std::nullopt);
}

TEST(FFprobeColorProfile, Merge) {
    // The description from ffprobe, with a repeated warning to show what merging does to it.
    ClipColorInfo f;
    f.signalType = V::hdr;
    f.colorSpace = "Rec.2020";
    f.confidence = DC::medium;
    f.colorPrimaries = "Rec.2020";
    f.colorRange = "Limited";
    f.detectionSources = {"ffprobe"};
    f.colorWarnings = {"w", "w"};

    ClipColorInfo trusted;
    trusted.signalType = V::log;
    trusted.logFormat = "Sony S-Log3";
    trusted.colorPrimaries = "";
    auto once = mergedWithFFprobe(trusted, f);
    EXPECT_EQ(once.signalType, V::log);
    EXPECT_EQ(once.colorPrimaries, ""); // an empty text counts as present
    // The existing description has no range, so ffprobe's fills the gap.
    EXPECT_EQ(once.colorRange, "Limited");
    // Log against HDR is a conflict: the existing signal type stays and the disagreement is
    // recorded ahead of ffprobe's own warnings, whose two "w" become one.
    EXPECT_EQ(once.colorWarnings, (std::vector<std::string>{
                                      "ffprobe disagrees with camera/SDK signal classification: HDR", "w"}));
    // Merging the same report again must not add its warnings a second time.
    auto twice = mergedWithFFprobe(once, f);
    EXPECT_EQ(twice.colorWarnings, once.colorWarnings);

    ClipColorInfo untrusted;
    // With low confidence and no signal type of its own, the existing description gives way to
    // ffprobe's signal, colour space and confidence.
    untrusted.confidence = DC::low;
    auto merged = mergedWithFFprobe(untrusted, f);
    EXPECT_EQ(merged.signalType, V::hdr);
    EXPECT_EQ(merged.colorSpace, "Rec.2020");
    EXPECT_EQ(merged.confidence, DC::medium);
    EXPECT_EQ(merged.detectionSources, std::vector<std::string>{"ffprobe"});
}

TEST(FFprobeColorProfile, AdapterRunsTheFoundFFprobe) {
    kbtest::TempDir dir;
    // Each call overwrites the same script, so a locator has to be used before the next call; an
    // earlier one would run the later body.
    auto locatorWith = [&](const std::string& body) {
        kbtest::writeScript(dir / "Tools" / "ffprobe", body);
        return ExternalToolLocator(RawCLIProvider(dir.path(), std::string()));
    };
    // A failed run does not throw out of colorInfo: it yields an "Unknown" description whose
    // warning carries the exit code and the error text, trimmed of the spaces around it.
    auto failing =
        FFprobeColorProfileAdapter(locatorWith("echo '  disk gone ' >&2\nexit 1\n")).colorInfo("/x.mov");
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->signalType, V::unknown);
    EXPECT_EQ(failing->colorSpace, "Unknown");
    EXPECT_EQ(failing->colorWarnings,
              std::vector<std::string>{"ffprobe failed: ffprobe exited with code 1: disk gone"});

    // This script succeeds but prints no JSON. The decoding failure takes the same way out as a
    // failed run, and only the start of its message is fixed here.
    auto garbage = FFprobeColorProfileAdapter(locatorWith("echo not json\n")).colorInfo("/x.mov");
    ASSERT_TRUE(garbage);
    ASSERT_EQ(garbage->colorWarnings.size(), 1u);
    EXPECT_EQ(garbage->colorWarnings[0].rfind("ffprobe failed: ", 0), 0u);

    // The single quotes keep the shell from touching the JSON's double quotes. The newline is a
    // separate ordinary literal because a raw string would hold a backslash and an n.
    auto ok = FFprobeColorProfileAdapter(
                  locatorWith(R"(echo '{"streams":[{"codec_type":"video","color_transfer":"arib-std-b67"}]}')"
                              "\n"))
                  .colorInfo("/x.mov");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->signalType, V::hdr);
}
