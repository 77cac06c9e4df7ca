// MediaInfo report reading: lookups, Sony/ZORV tests, display names, number readers, and
// real MediaInfo output of an ffmpeg-made MXF.
#include "Services/Tools/MediaInfoMetadataParser.h"

#include "GenericRawKit/RawProcessError.h"
#include "Services/Tools/MediaInfoAdapter.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

using namespace kb;
namespace P = MediaInfoMetadataParser;

namespace {
std::string report(const std::string& general, const std::string& video, const std::string& others = "") {
    return R"({"media":{"@ref":"/cards/A001.mxf","track":[{"@type":"General",)" + general +
           R"(},{"@type":"Video",)" + video + "}" + others + "]}}";
}
} // namespace

TEST(MediaInfoMetadataParser, SonyXOCNClip) {
    auto m = P::sonyXOCNMetadata(report(R"("Encoded_Application_CompanyName":"Sony","Duration":"16.016")",
                                        R"("Format_Profile":"ST","Width":"4096","Format":"X-OCN",
                                           "Height":"2160 pixels","FrameRate":"23.976 FPS",
                                           "extra":{"GammaForLook":"s-log3-cine"})"));
    EXPECT_TRUE(m.isSonyMXF);
    EXPECT_TRUE(m.isSonyXOCN);
    EXPECT_FALSE(m.isZORVMXF);
    EXPECT_EQ(m.cameraManufacturer, "Sony");
    // "X-OCN" and "ST" are not neighbours in the report, so no variant is named.
    EXPECT_FALSE(m.codecVariant);
    EXPECT_EQ(m.rawFormat, "Sony X-OCN");
    EXPECT_EQ(m.width, 4096);
    EXPECT_EQ(m.height, 2160);
    EXPECT_EQ(m.frameRate, 23.976);
    EXPECT_EQ(m.duration, 16.016);
    EXPECT_EQ(m.gamma, "Sony S-Log3");
    EXPECT_EQ(m.colorScience, "Sony");
    EXPECT_EQ(m.clipName, std::nullopt);
    EXPECT_FALSE(m.rawFields.empty());

    auto st = P::sonyXOCNMetadata(report(R"("Title":"VENICE x-ocn st clip")", R"("Format":"MXF")"));
    EXPECT_EQ(st.codecVariant, "ST");
    EXPECT_EQ(st.rawFormat, "Sony X-OCN ST");
    EXPECT_EQ(st.clipName, "VENICE x-ocn st clip");
}

TEST(MediaInfoMetadataParser, MakerClips) {
    struct Case {
        const char* general;
        const char* video;
        bool zorvRaw;
        const char* rawFormat;
        const char* gamma;
        const char* gamut;
        const char* science;
    };
    const Case cases[] = {
        {R"("Encoded_Application_CompanyName":"ZORV")", R"("Format":"MXF")", false, "ZORV MXF", "Kurv4",
         "ZORV Wide Gamut 4", "ZORV VERIDIA / Kurv4"},
        {R"("Encoded_Application_Name":"CORVEN Nuro","Comment":"kur v3")", R"("Format":"ZORVRAW")", true,
         "ZORVRAW", "Kurv3", "ZORV Wide Gamut 4", "ZORV Kurv"},
        {R"("Encoded_Application_CompanyName":" zorv ","Model":"TALORA")",
         R"("Format":"ProRes","Format_Profile":"4444 XQ","ColorSpace":"gmx3")", false, "ZORV ProRes 4444 XQ",
         "Kurv4", "ZORV Wide Gamut 3", "ZORV VERIDIA / Kurv4"},
        {R"("Encoded_Application_CompanyName":"Velmor & Toskev")", R"("Format":"zorvraw hde")", true,
         "ZORVRAW HDE", "Kurv4", "ZORV Wide Gamut 4", "ZORV VERIDIA / Kurv4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.general);
        auto m = P::sonyXOCNMetadata(report(c.general, c.video));
        EXPECT_TRUE(m.isZORVMXF);
        EXPECT_EQ(m.isZORVRAW, c.zorvRaw);
        EXPECT_EQ(m.cameraManufacturer, "ZORV");
        EXPECT_EQ(m.rawFormat, c.rawFormat);
        EXPECT_EQ(m.gamma, c.gamma);
        EXPECT_EQ(m.gamut, c.gamut);
        EXPECT_EQ(m.colorScience, c.science);
    }
}

TEST(MediaInfoMetadataParser, OtherClipsAndLookupRules) {
    auto bt709 = P::sonyXOCNMetadata(report(R"("Manufacturer":"Acme")",
                                            R"("Format":"AVC","transfer_characteristics":"BT.709",
                                               "colour_primaries":"BT.2020")"));
    EXPECT_FALSE(bt709.isSonyMXF);
    EXPECT_EQ(bt709.cameraManufacturer, "Acme");
    EXPECT_EQ(bt709.gamma, "Rec.709");
    EXPECT_EQ(bt709.gamut, "Rec.2020");
    EXPECT_EQ(bt709.colorScience, "Sony");
    EXPECT_EQ(bt709.rawFormat, "Sony XAVC");

    // Whole-word test: an identifier holding 709 is not a Rec.709 transfer.
    auto hex =
        P::sonyXOCNMetadata(report(R"("X":"1")", R"("Format":"MXF","TransferCharacteristics":"a709f")"));
    EXPECT_EQ(hex.gamma, "a709f");
    EXPECT_FALSE(hex.rawFormat);

    auto others = P::sonyXOCNMetadata(report(
        R"("TimeCode_FirstFrame":"  ","Reel":" R1 ")", R"("Format":"DNxHD")",
        R"(,{"@type":"Other","TimeCode_FirstFrame":"01:00:00:00"},{"@type":"Other","TimeCode_FirstFrame":"02:00:00:00"})"));
    EXPECT_EQ(others.startTimecode, "01:00:00:00");
    EXPECT_EQ(others.reel, " R1 ");
    EXPECT_EQ(others.rawFormat, "DNxHD");

    auto empty = P::sonyXOCNMetadata("[]");
    EXPECT_FALSE(empty.isSonyMXF || empty.isSonyXOCN || empty.isZORVMXF || empty.isZORVRAW);
    EXPECT_FALSE(empty.cameraModel || empty.rawFormat || empty.gamma);
    EXPECT_TRUE(empty.rawFields.empty());

    for (const char* bad : {"", "null", "42", "{not json"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(P::sonyXOCNMetadata(bad), MediaInfoParseError);
    }
}

TEST(MediaInfoMetadataParser, TheVideoTrackSetsTheRateAndAWritingApplicationIsNoCamera) {
    // As MediaInfo reports an ffmpeg-written 23.976 MXF: the timecode tracks say 24.
    const std::string ffmpegMxf = report(
        R"("Encoded_Application_CompanyName":"FFmpeg","Encoded_Application_Name":"OP1a Muxer",
                  "Encoded_Library_Name":"Lavf59.27.100","FrameRate":"23.976")",
        R"("Format":"MPEG Video","FrameRate":"23.976")",
        R"(,{"@type":"Other","Type":"Time code","FrameRate":"24.000","TimeCode_FirstFrame":"01:00:00:00"})");
    auto m = P::sonyXOCNMetadata(ffmpegMxf);
    EXPECT_EQ(m.frameRate, 23.976);
    EXPECT_FALSE(m.cameraManufacturer);
    EXPECT_FALSE(m.cameraModel);
    EXPECT_EQ(m.startTimecode, "01:00:00:00");
    // A capture rate from acquisition metadata still comes first, whichever track holds it.
    m = P::sonyXOCNMetadata(
        report(R"("X":"1")", R"("FrameRate":"23.976")",
               R"(,{"@type":"Other","FrameRate":"24.000","CaptureFrameRate_FirstFrame":"119.88 FPS"})"));
    EXPECT_EQ(m.frameRate, 119.88);

    // A named camera still counts, and a maker's camera writes itself as the application.
    m = P::sonyXOCNMetadata(report(R"("Encoded_Application_CompanyName":"FFmpeg","Manufacturer":"Acme",
                                      "Model":"Cam 1")",
                                   R"("Format":"AVC")"));
    EXPECT_EQ(m.cameraManufacturer, "Acme");
    EXPECT_EQ(m.cameraModel, "Cam 1");
    m = P::sonyXOCNMetadata(
        report(R"("Encoded_Application_CompanyName":"Sony","Encoded_Application_Name":"VENICE 2")",
               R"("Format":"X-OCN")"));
    EXPECT_EQ(m.cameraManufacturer, "Sony");
    EXPECT_EQ(m.cameraModel, "VENICE 2");
}

TEST(MediaInfoMetadataParser, OutOfRangeNumbersAndDeepReports) {
    auto m =
        P::sonyXOCNMetadata(report(R"("Manufacturer":1e400,"extra":{"Offset":-1e999})", R"("Width":"1920")"));
    EXPECT_EQ(m.cameraManufacturer, "1e400");
    EXPECT_EQ(m.width, 1920);
    EXPECT_EQ(m.rawFields.at("mediatrack0extraoffset"), "-1e999");

    const std::string deep = std::string(30'000, '[') + std::string(30'000, ']');
    EXPECT_THROW(P::sonyXOCNMetadata(deep), MediaInfoParseError);
    EXPECT_THROW(P::sonyXOCNMetadata(R"({"media":{"track":[{"@type":"General","x":)" + deep + "}]}}"),
                 MediaInfoParseError);
}

TEST(MediaInfoMetadataParser, FieldTableKeepsFirstPlacesAndFindsTheFirstKeyWithAnEnding) {
    P::FieldTable table;
    const char* endings[] = {"tail", "xtail", "\xc3\xa9", "a\xc3\xa9", "il", "rate"};
    for (int i = 0; i < 3000; ++i)
        table.set(std::string(1, char('a' + i % 7)) + std::to_string(i * 7919 % 3001) + endings[i % 6],
                  "v" + std::to_string(i));
    const auto firstEnding = [&](std::string_view suffix) -> const std::pair<std::string, std::string>* {
        for (const auto& entry : table.entries())
            if (entry.first.ends_with(suffix))
                return &entry;
        return nullptr;
    };
    const auto check = [&](std::string_view suffix) {
        SCOPED_TRACE(std::string(suffix));
        EXPECT_EQ(table.firstEndingWith(suffix), firstEnding(suffix));
    };
    const char* suffixes[] = {"tail",       "xtail", "1xtail", "1tail",  "\xc3\xa9", "a\xc3\xa9",
                              "3a\xc3\xa9", "il",    "l",      "12il",   "rate",     "framerate",
                              "e",          "",      "none",   "zz0tail"};
    for (const char* suffix : suffixes)
        check(suffix);

    // A key set again keeps its place and takes the new value; a new key is found by its ending.
    const std::string again = table.entries()[1234].first;
    table.set(again, "again");
    EXPECT_EQ(table.entries().size(), 3000u);
    EXPECT_EQ(table.entries()[1234].second, "again");
    ASSERT_TRUE(table.find(again));
    EXPECT_EQ(*table.find(again), "again");
    table.set("zz0tail", "new");
    table.set("newframerate", "new");
    for (const char* suffix : suffixes)
        check(suffix);
    EXPECT_EQ(table.firstEndingWith("newframerate"), &table.entries().back());
    for (int i = 0; i < 3000; i += 7) {
        const auto& [key, value] = table.entries()[i];
        ASSERT_EQ(table.find(key), &value) << key;
    }
    EXPECT_FALSE(table.find("absent"));
}

TEST(MediaInfoMetadataParser, NumberReaders) {
    using O = std::optional<std::string>;
    EXPECT_EQ(P::intValue(O("3840")), 3840);
    EXPECT_EQ(P::intValue(O("3840 pixels")), 3840);
    EXPECT_EQ(P::intValue(O("3 840 pixels")), std::nullopt);
    EXPECT_EQ(P::intValue(O("1,920")), std::nullopt);
    EXPECT_EQ(P::intValue(O("99999999999999999999")), std::nullopt);
    EXPECT_EQ(P::doubleValue(O("23.976 FPS")), 23.976);
    EXPECT_EQ(P::doubleValue(O("25fps")), 25.0);
    EXPECT_EQ(P::doubleValue(O("24000/1001")), std::nullopt);
    // Codec identifiers keep their codec word; the word glued inside a longer one does not count.
    EXPECT_EQ(P::readableCodec(O("avc1")), "Sony XAVC");
    EXPECT_EQ(P::readableCodec(O("H264")), "Sony XAVC");
    EXPECT_EQ(P::readableCodec(O("davc")), "davc");
    struct D {
        const char* text;
        std::optional<double> seconds;
    };
    for (const D& d :
         {D{"16.016", 16.016}, D{"1 h 2 min", 3720.0}, D{"1 min 30 s", 90.0}, D{"40 s 40 ms", 40.04},
          D{"00:10:00:00", std::nullopt}, D{"0", 0.0}, D{"0 s", std::nullopt}, D{"-3", -3.0}}) {
        SCOPED_TRACE(d.text);
        auto v = P::durationValue(O(d.text));
        ASSERT_EQ(v.has_value(), d.seconds.has_value());
        if (v)
            EXPECT_NEAR(*v, *d.seconds, 1e-9);
    }
}

namespace {

// `mediainfo --Output=JSON` of an ffmpeg-made MXF of `seconds` with MPEG-2 video, PCM audio and a
// timecode starting at 01:00:00:00.
bool mediaInfoReportOfAnFFmpegMXF(double seconds, std::string& report) {
    kbtest::TempDir dir;
    const auto clip =
        kbtest::makeClip(dir / "A001C002.mxf",
                         {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-f", "mxf", "-timecode", "01:00:00:00"},
                         seconds, "320x240", 25, true);
    return kbtest::runProgram({"mediainfo", "--Output=JSON", clip.string()}, &report) == 0;
}

} // namespace

TEST(MediaInfoMetadataParser, ReadsRealMediaInfoOutputOfAnFFmpegMXF) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg or mediainfo missing";
    std::string out;
    ASSERT_TRUE(mediaInfoReportOfAnFFmpegMXF(1.0, out));
    auto m = P::sonyXOCNMetadata(out);
    EXPECT_FALSE(m.isSonyMXF);
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
    ASSERT_TRUE(m.frameRate);
    EXPECT_DOUBLE_EQ(*m.frameRate, 25.0);
    ASSERT_TRUE(m.duration);
    EXPECT_NEAR(*m.duration, 1.0, 0.1);
    EXPECT_EQ(m.startTimecode, "01:00:00:00");
    EXPECT_FALSE(m.rawFields.empty());
}

// Every leaf of a real report under its normalised path, as an independent reading of nlohmann's
// tree gives them: MediaInfo's JSON for an MXF with video, audio and a timecode track.
TEST(MediaInfoMetadataParser, KeepsEveryFieldOfARealReport) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg or mediainfo missing";
    std::string out;
    ASSERT_TRUE(mediaInfoReportOfAnFFmpegMXF(0.5, out));

    std::map<std::string, std::string> expected;
    std::function<void(const nlohmann::ordered_json&, const std::string&)> walk =
        [&](const nlohmann::ordered_json& v, const std::string& path) {
            if (v.is_object()) {
                for (auto it = v.begin(); it != v.end(); ++it) {
                    std::string piece;
                    for (char c : it.key()) // MediaInfo's keys are ASCII
                        if (c >= 'A' && c <= 'Z')
                            piece += static_cast<char>(c - 'A' + 'a');
                        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                            piece += c;
                    walk(it.value(), path + piece);
                }
            } else if (v.is_array()) {
                for (std::size_t i = 0; i < v.size(); ++i)
                    walk(v[i], path + std::to_string(i));
            } else {
                expected.insert_or_assign(path, v.is_string() ? v.get<std::string>()
                                                : v.is_boolean()
                                                    ? std::string(v.get<bool>() ? "true" : "false")
                                                : v.is_null() ? std::string()
                                                              : v.dump());
            }
        };
    walk(nlohmann::ordered_json::parse(out), "");
    ASSERT_GT(expected.size(), 50u);
    EXPECT_TRUE(expected.contains("mediatrack0format"));
    EXPECT_EQ(P::sonyXOCNMetadata(out).rawFields, expected);
}

TEST(MediaInfoMetadataParser, ReadsTheVideoRateOfAReal23976MXF) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg or mediainfo missing";
    kbtest::TempDir dir;
    const auto clip = dir / "A001C003.mxf";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=s=320x240:r=24000/1001", "-t", "0.5", "-c:v", "mpeg2video", "-f",
                                  "mxf", "-timecode", "01:00:00:00", clip.string()}),
              0);
    std::string out;
    ASSERT_EQ(kbtest::runProgram({"mediainfo", "--Output=JSON", clip.string()}, &out), 0);
    auto m = P::sonyXOCNMetadata(out);
    ASSERT_TRUE(m.frameRate);
    EXPECT_NEAR(*m.frameRate, 23.976, 1e-9);
    EXPECT_FALSE(m.cameraManufacturer); // "FFmpeg", the muxer's company
    EXPECT_FALSE(m.cameraModel);        // "OP1a Muxer"
}

TEST(MediaInfoAdapter, PassesTheArgumentsAndTheFailures) {
    kbtest::TempDir dir;
    auto echo = kbtest::writeScript(dir / "mediainfo", "printf '%s|' \"$@\"\n");
    EXPECT_EQ((MediaInfoAdapter{echo.string(), 5.0}.metadataJSON("/cards/A 001.mxf")),
              "--Output=JSON|/cards/A 001.mxf|");
    auto failing = kbtest::writeScript(dir / "mediainfo-fail", "echo broken >&2\nexit 3\n");
    EXPECT_THROW((MediaInfoAdapter{failing.string(), 5.0}.metadataJSON("/x.mxf")), RawProcessError);
}
