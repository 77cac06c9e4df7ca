// The one-line clip texts of the visual reports.
#include "Services/Reports/ReportValueLines.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace kb;
using namespace kb::ReportLines;

namespace {

struct Case {
    const char* name;
    std::function<void(ClipMetadata&)> setup;
    std::function<std::string(const ClipMetadata&)> line;
    std::string expected;
};

ClipMetadata bare() {
    ClipMetadata c;
    c.fileName = "clip";
    return c;
}

} // namespace

TEST(ReportValueLinesTest, Lines) {
    auto name = [](std::string n) { return [n](ClipMetadata& c) { c.fileName = n; }; };
    auto durRate = [](std::optional<double> d, std::optional<double> r) {
        return [d, r](ClipMetadata& c) {
            c.durationSeconds = d;
            c.frameRate = r;
        };
    };
    auto size = [](std::optional<std::int64_t> w, std::optional<std::int64_t> h, std::optional<double> f) {
        return [w, h, f](ClipMetadata& c) {
            c.width = w;
            c.height = h;
            c.desqueezeFactor = f;
        };
    };
    const auto fps = [](const ClipMetadata& c) { return captureFormatFPSLine(c).value_or("<absent>"); };
    const Case cases[] = {
        {"MOV upper", name("A.MOV"), containerName, "QuickTime movie"},
        {"mov", name("dir/a.mov"), containerName, "QuickTime movie"},
        {"m2ts", name("a.m2ts"), containerName, "MPEG transport stream"},
        {"braw", name("A.braw"), containerName, "Blackmagic RAW"},
        {"crm", name("a.crm"), containerName, "Canon Cinema RAW Light"},
        {"cine", name("a.cine"), containerName, "Phantom Cine"},
        // Where the report names the file rather than the RAW format.
        {"R3D upper", name("A.R3D"), containerName, "RED R3D"},
        {"dng", name("a.dng"), containerName, "CinemaDNG image sequence"},
        {"cvx", name("a.cvx"), containerName, "ZORVRAW"},
        // The report's words for sound files, which the scan and the poster spell otherwise.
        {"wav", name("a.wav"), containerName, "WAV audio"},
        {"bwf upper", name("A.BWF"), containerName, "Broadcast WAV audio"},
        {"nev", name("a.nev"), containerName, "Movie"},
        {"jpg", name("a.jpg"), containerName, "Movie"},
        {"no dot", name("clip"), containerName, "Movie"},
        {"frames 23.976 x 10", durRate(10, 23.976), estimatedFrameCount, "(240 frames)"},
        {"frames no rate", durRate(10, std::nullopt), estimatedFrameCount, ""},
        {"frames 0 s", durRate(0, 25), estimatedFrameCount, "(0 frames)"},
        {"frames infinite", durRate(1e308, 1e308), estimatedFrameCount, ""},
        {"rate 10",
         [](ClipMetadata& c) {
             c.fileSizeBytes = 100'000'000;
             c.durationSeconds = 10;
         },
         estimatedDataRate, "(10 MB/s)"},
        {"rate 1.23",
         [](ClipMetadata& c) {
             c.fileSizeBytes = 1'234'567;
             c.durationSeconds = 1;
         },
         estimatedDataRate, "(1.23 MB/s)"},
        {"rate zero duration", durRate(0, std::nullopt), estimatedDataRate, ""},
        {"aspect 1.78", size(1920, 1080, std::nullopt), aspectLine, "1.78"},
        {"aspect anamorphic", size(4096, 2160, 2), aspectLine, "3.79 display / 1.9 sensor"},
        {"aspect factor 1", size(4096, 2160, 1), aspectLine, "1.9"},
        {"aspect no height", size(1920, 0, std::nullopt), aspectLine, "Unknown"},
        {"fps both",
         [](ClipMetadata& c) {
             c.recording.captureFPS = "48";
             c.recording.formatFPS = "24";
         },
         fps, "Capture FPS: 48 - Format FPS: 24"},
        {"fps format only", [](ClipMetadata& c) { c.recording.formatFPS = "24"; }, fps, "Format FPS: 24"},
        {"fps none", [](ClipMetadata&) {}, fps, "<absent>"},
        {"timecode record",
         [](ClipMetadata& c) {
             c.timecodeInfo = ClipTimecode{};
             c.timecodeInfo->startTimecode = "01:00:00:00";
             c.timecodeInfo->fps = 25;
         },
         timecodeLine, "01:00:00:00 - 25 fps"},
        {"timecode no start",
         [](ClipMetadata& c) {
             c.timecodeInfo = ClipTimecode{};
             c.timecodeInfo->fps = 23.976;
             c.timecode = "ignored";
         },
         timecodeLine, "Unknown - 23.98 fps"},
        {"plain timecode", [](ClipMetadata& c) { c.timecode = "10:00:00;00"; }, timecodeLine, "10:00:00;00"},
        {"no timecode", [](ClipMetadata&) {}, timecodeLine, "Unknown"},
        {"two tracks",
         [](ClipMetadata& c) {
             AudioTrackMetadata a;
             a.trackIndex = 1;
             a.channelCount = 2;
             AudioTrackMetadata b;
             b.trackIndex = 2;
             b.channelCount = 1;
             c.audioTracks = {a, b};
         },
         audioLine,
         "A1: " + AudioTrackMetadata{{}, 1, {}, 2}.displaySummary() +
             "; A2: " + AudioTrackMetadata{{}, 2, {}, 1}.displaySummary()},
        {"channels", [](ClipMetadata& c) { c.audioChannels = 2; }, audioLine, "2 audio channels"},
        {"no audio", [](ClipMetadata&) {}, audioLine, "Audio unknown"},
        {"gamut alone", [](ClipMetadata& c) { c.resolvedColor.selectedGamut = "S-Gamut3"; }, colorLine,
         "S-Gamut3"},
        {"colour space wins",
         [](ClipMetadata& c) {
             c.resolvedColor.selectedGamut = "S-Gamut3";
             c.resolvedColor.selectedGamma = "S-Log3";
             c.resolvedColor.selectedColorSpace = "Rec.709";
         },
         colorLine, "Rec.709"},
        {"gamut and gamma",
         [](ClipMetadata& c) {
             c.resolvedColor.selectedGamut = "S-Gamut3";
             c.resolvedColor.selectedGamma = "S-Log3";
             c.resolvedColor.selectedColorSpace = "";
         },
         colorLine, "S-Gamut3 / S-Log3"},
        {"empty transfer qualifies", [](ClipMetadata& c) { c.colorInfo.transferFunction = ""; }, colorLine,
         ""},
        {"colour science", [](ClipMetadata& c) { c.colorInfo.colorScience = "IPP2"; }, colorLine, "IPP2"},
        {"nothing", [](ClipMetadata&) {}, colorLine, "Unknown"},
    };
    for (const Case& c : cases) {
        ClipMetadata clip = bare();
        c.setup(clip);
        EXPECT_EQ(c.line(clip), c.expected) << c.name;
    }
}

TEST(ReportValueLinesTest, StillNamesNeverCollideAcrossClips) {
    const ClipMetadata a = kbtest::videoClip("A001C001.mov", "CARD_A");
    const ClipMetadata b = kbtest::videoClip("A001C001.mov", "CARD_B");
    EXPECT_NE(reportStillName(a, "/cache/a/A001C001-1.jpg"), reportStillName(b, "/cache/b/A001C001-1.jpg"));
    for (const char* path : {"/x/..", "/x/.", "", "/x/y/"}) {
        const std::string name = reportStillName(a, path);
        EXPECT_EQ(std::filesystem::path(name).filename().string(), name) << path;
        EXPECT_NE(name, "..");
        EXPECT_NE(name, ".");
    }
    // Only names that begin with a clip id as we write it count as the export's own copies.
    EXPECT_TRUE(isReportStillName(reportStillName(a, "/cache/a/A001C001-1.jpg")));
    const std::string id = a.id.toString();
    std::string lowerId = id;
    for (char& c : lowerId)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& other : {std::string("A001C001-1.jpg"), id + ".jpg", lowerId + "-1.jpg",
                                     "X" + id.substr(1) + "-1.jpg", std::string("notes.txt")})
        EXPECT_FALSE(isReportStillName(other)) << other;
}
