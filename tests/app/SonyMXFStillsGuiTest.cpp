// Sony MXF stills with fake tools: the detection, the four-attempt ladder with MediaInfo's HEVC,
// the posters and the missing tools.
#include "Services/Stills/SonyMXFStills.h"

#include "Services/Stills/StillError.h"
#include "StillTestEnvironment.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Tests the still extraction for Sony MXF clips by running it against fake tools. Each generate
// call on an MXF clip reads the ffprobe text first, which settles whether the clip is Sony and
// which stream to map; ffmpeg is then tried with changing start times and decoders, and poster
// paths come back when no attempt yields a picture. The fakes log their arguments and copy a
// picture only on the listed calls, so the tests can compare returned paths as well as command
// lines. Detection is also tested by itself, from probe text and file name.
const char* kSonyProbe = R"({"streams":[{"index":1,"codec_type":"video","codec_name":"hevc","width":1920,)"
                         R"("height":1080}],"format":{"duration":"10","tags":{"company_name":"Sony"}}})";
const char* kSonyHevcMediaInfo = R"({"media":{"track":[{"@type":"General","Encoded_Library_Name":"Sony"},)"
                                 R"({"@type":"Video","Format":"HEVC"}]}})";

} // namespace

TEST(SonyMXFStills, Detection) {
    struct Case {
        const char* name;
        const char* json;
        bool sony;
    };
    // Either input can mark a clip as Sony: VENICE in the name is enough with an empty probe, and
    // h264 in the probe is enough with a plain name.
    for (const auto& c : {
             Case{"A001.mxf", R"({"tags":{"company_name":"Sony"}})", true},
             Case{"VENICE_A001.mxf", "{}", true},
             Case{"a.mxf", R"({"codec_name":"h264"})", true},
             Case{"a.mxf", R"({"model":"PXW-F5"})", true},
             Case{"a.mxf", R"({"format":"XAVC Intra"})", true},
             Case{"a.mxf", R"({"format":"AVC"})", true},
             // Identifiers holding "f5" or "avc" inside longer words are not Sony marks.
             Case{"a.mxf", R"({"uid":"0af5c3e1-77f5","codec_tag_string":"avc1"})", false},
             Case{"a.mxf", R"({"codec_name":"mpeg2video"})", false},
         }) {
        EXPECT_EQ(SonyMXFStills::isSonyMXFProbe(c.json, c.name), c.sony) << c.name << " " << c.json;
    }
}

TEST(SonyMXFStills, LadderWithTheForcedHevcDecoder) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffprobe", "none", 0, kSonyProbe);
    t.addFake("mediainfo", "none", 0, kSonyHevcMediaInfo);
    // The fake exits with 0 on each call, so A and B count as failed because no picture appears at
    // the output path, not because of the exit status.
    t.addFake("ffmpeg", "3"); // A and B fail, C (start, no decoder) works
    kbtest::TempDir dir;
    const auto clip = kbtest::writeFile(dir / "A001.mxf", "mxf");
    const auto stills = SonyMXFStills::generate(t.env(), clip, dir.path(), 1, 0);
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0], dir / "A001-sony-xocn-1.jpg");
    const auto runs = t.runs("ffmpeg");
    ASSERT_EQ(runs.size(), 3u);
    // Stream index 1 in the probe becomes the map 0:1. The -ss stands before -i so that ffmpeg
    // seeks in the input instead of decoding up to the position.
    EXPECT_EQ(runs[0],
              (std::vector<std::string>{"-v", "error", "-ss", "1.000", "-i", clip.string(), "-map", "0:1",
                                        "-frames:v", "1", "-q:v", "2", "-y", stills[0].string()}));
    // The decoder taken from MediaInfo's HEVC also has to precede -i, since there it applies to
    // the input.
    EXPECT_EQ(std::vector<std::string>(runs[1].begin() + 3, runs[1].begin() + 6),
              (std::vector<std::string>{"1.000", "-c:v", "hevc"}));
    EXPECT_EQ(runs[2][3], "0.000");
    // Again 14 arguments, as in the first run; the decoder pair would make 16.
    EXPECT_EQ(runs[2].size(), 14u);
}

TEST(SonyMXFStills, PostersWhenNothingDecodes) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffprobe", "none", 0, kSonyProbe);
    t.addFake("ffmpeg", "none");
    kbtest::TempDir dir;
    const auto clip = kbtest::writeFile(dir / "A001.mxf", "mxf");
    const auto posters = SonyMXFStills::generate(t.env(), clip, dir.path(), 2, 0);
    ASSERT_EQ(posters.size(), 2u);
    EXPECT_EQ(posters[1].filename(), "A001-sony-metadata-2.jpg");
    EXPECT_EQ(t.runs("ffmpeg").size(), 4u); // no MediaInfo: attempts A and C per still

    // The company name makes this clip Sony, but with no video stream there is nothing to map, so
    // the poster comes without an ffmpeg run.
    kbtest::StillTestEnvironment noStream;
    noStream.addFake("ffprobe", "none", 0, R"({"streams":[],"format":{"tags":{"company_name":"Sony"}}})");
    noStream.addFake("ffmpeg");
    kbtest::writeFile(dir / "B.mxf", "mxf");
    EXPECT_EQ(SonyMXFStills::generate(noStream.env(), dir / "B.mxf", dir.path(), 1, 0),
              std::vector<fs::path>{dir / "B-sony-metadata-1.jpg"});
    EXPECT_TRUE(noStream.runs("ffmpeg").empty());
}

TEST(SonyMXFStills, MissingToolsAndOtherFiles) {
    kbtest::TempDir dir;
    const auto clip = kbtest::writeFile(dir / "A001.mxf", "mxf");
    kbtest::StillTestEnvironment none;
    try {
        SonyMXFStills::generate(none.env(), clip, dir.path(), 1, 0);
        FAIL() << "no error";
    } catch (const StillError& e) {
        EXPECT_EQ(e.code(), StillError::Code::executableNotLoadable);
        EXPECT_STREQ(e.what(), "ffprobe not available for MXF preview fallback");
    }
    kbtest::StillTestEnvironment probeOnly;
    probeOnly.addFake("ffprobe", "none", 0, kSonyProbe);
    // EXPECT_THROW sees just the type, so the inner catch checks the text and rethrows.
    EXPECT_THROW(
        {
            try {
                SonyMXFStills::generate(probeOnly.env(), clip, dir.path(), 1, 0);
            } catch (const StillError& e) {
                EXPECT_STREQ(e.what(), "ffmpeg not available for MXF preview fallback");
                throw;
            }
        },
        StillError);
    // The same environment without tools raises no error here: a .mov is turned away before
    // ffprobe is required.
    EXPECT_TRUE(SonyMXFStills::generate(none.env(), "/c/A.mov", dir.path(), 1, 0).empty());

    kbtest::StillTestEnvironment other;
    other.addFake("ffprobe", "none", 0,
                  R"({"streams":[{"index":0,"codec_type":"video","codec_name":"dnxhd"}]})");
    other.addFake("ffmpeg");
    // A clip that is not Sony gives an empty list, not a poster, so a caller can tell it from a
    // Sony clip that does not decode.
    EXPECT_TRUE(SonyMXFStills::generate(other.env(), clip, dir.path(), 1, 0).empty());
    EXPECT_TRUE(other.runs("ffmpeg").empty());
}
