// Colour descriptions from extension, track colour tags and metadata text; conversion labels;
// tags read from ffmpeg-made files through libavformat.
#include "Services/Pipeline/ColorMetadataDetector.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
namespace D = ColorMetadataDetector;
using V = VideoSignalType;
using DC = DetectionConfidence;

TEST(ColorMetadataDetector, Classification) {
    const ColorFormatDescription bt709{"ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2"};
    struct Case {
        const char* name;
        const char* path;
        // An empty optional means the track has no colour description at all; a description may
        // also be present with single fields empty, as in the row with 2020 primaries alone.
        std::optional<ColorFormatDescription> tags;
        const char* metadata;
        V signal;
        const char* colorSpace;
        DC confidence;
        std::vector<std::string> sources;
        // Rows that leave out the last two fields still check something: they require that no log
        // format and no embedded LUT is reported.
        std::optional<std::string> logFormat = std::nullopt;
        std::optional<std::string> lut = std::nullopt;
    };
    // The dng row passes Rec.709 tags on purpose: the result is still raw, with no detection
    // source listed. Tags raise the confidence to high when the transfer function is known, while
    // 2020 primaries alone give medium and an unknown signal. The words "LUT" and "RAW" count only
    // as whole words, so "resolution" and "drawn" change nothing.
    const Case cases[] = {
        {"BRAW in capitals",
         "/c/A.BRAW",
         std::nullopt,
         "",
         V::raw,
         "Blackmagic RAW",
         DC::unknown,
         {},
         "Blackmagic Design Film"},
        {"dng", "/c/A.dng", bt709, "", V::raw, "CinemaDNG", DC::unknown, {}},
        {"r3d", "/c/A.r3d", std::nullopt, "", V::raw, "REDCODE RAW", DC::unknown, {}, "RED Log3G10"},
        {"cvr", "/c/A.cvr", std::nullopt, "", V::raw, "ZORVRAW", DC::unknown, {}, "ZORV Kurv"},
        {"krw", "/c/A.krw", std::nullopt, "", V::raw, "Kinefinity RAW", DC::unknown, {}},
        // Not told by the extension alone: the tags and the metadata decide.
        {"cvx", "/c/A.cvx", std::nullopt, "", V::unknown, "Unknown", DC::unknown, {}},
        {"nev", "/c/A.nev", std::nullopt, "", V::unknown, "Unknown", DC::unknown, {}},
        {"exr",
         "/c/A.exr",
         std::nullopt,
         "",
         V::unknown,
         "OpenEXR image sequence",
         DC::medium,
         {"extension"}},
        {"bwf", "/c/A.bwf", std::nullopt, "", V::unknown, "Audio only", DC::high, {"extension"}},
        {"nothing known", "/c/A.mov", std::nullopt, "", V::unknown, "Unknown", DC::unknown, {}},
        {"rec709 tags",
         "/c/A.mov",
         bt709,
         "plain",
         V::rec709,
         "Rec.709",
         DC::high,
         {"FFmpeg stream description"}},
        {"pq transfer",
         "/c/A.mov",
         ColorFormatDescription{"ITU_R_2020", "SMPTE_ST_2084_PQ", std::nullopt},
         "",
         V::hdr,
         "ITU-R 2020 / SMPTE ST 2084 PQ",
         DC::high,
         {"FFmpeg stream description"}},
        {"only 2020 primaries",
         "/c/A.mov",
         ColorFormatDescription{"ITU_R_2020", std::nullopt, std::nullopt},
         "",
         V::unknown,
         "ITU-R 2020",
         DC::medium,
         {"FFmpeg stream description"}},
        {"s-log3 metadata",
         "/c/A.mov",
         bt709,
         "Gamma S-Log3 S-Gamut3.Cine",
         V::log,
         "Sony S-Gamut3.Cine",
         DC::high,
         {"FFmpeg stream description", "QuickTime/camera metadata"},
         "Sony S-Log3"},
        {"resolution is no LUT, drawn is no RAW",
         "/c/A.mov",
         bt709,
         "resolution drawn",
         V::rec709,
         "Rec.709",
         DC::high,
         {"FFmpeg stream description"}},
        {"lut word",
         "/c/A.mov",
         bt709,
         "camera LUT: none",
         V::rec709,
         "Rec.709",
         DC::high,
         {"FFmpeg stream description"},
         std::nullopt,
         "metadata"},
        {"raw word", "/c/A.mov", std::nullopt, "ProRes RAW HQ", V::raw, "RAW", DC::unknown, {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        auto info = D::colorInfo(c.path, c.tags, c.metadata);
        EXPECT_EQ(info.signalType, c.signal);
        EXPECT_EQ(info.colorSpace, c.colorSpace);
        EXPECT_EQ(info.confidence, c.confidence);
        EXPECT_EQ(info.detectionSources, c.sources);
        EXPECT_EQ(info.logFormat, c.logFormat);
        EXPECT_EQ(info.embeddedLUT, c.lut);
        EXPECT_TRUE(info.colorWarnings.empty());
    }
    // The constant's prefix is dropped, "ITU_R" becomes "ITU-R" and the other underscores become
    // spaces. Text made of separators alone counts as no value, not as an empty string.
    EXPECT_EQ(D::normalizedColorValue(std::string("ITU_R_709_2")), "ITU-R 709 2");
    EXPECT_EQ(D::normalizedColorValue(std::string("kCMFormatDescriptionColorPrimaries_ITU_R_2020")),
              "ITU-R 2020");
    EXPECT_EQ(D::normalizedColorValue(std::string(" _ ")), std::nullopt);
    // Matching ignores case, but the result carries the fixed spelling that reports show.
    EXPECT_EQ(D::knownLogFormat("", "canon log 3"), "Canon Log 3");
    EXPECT_EQ(D::knownColorSpace("s-gamut3.cine"), "Sony S-Gamut3.Cine");
}

TEST(ColorMetadataDetector, ConversionLabels) {
    // Sets just the three fields given, so the colour space keeps its default and cannot pick the
    // BRAW label.
    auto info = [](V signal, std::optional<std::string> log, std::optional<std::string> lut) {
        ClipColorInfo c;
        c.signalType = signal;
        c.logFormat = std::move(log);
        c.embeddedLUT = std::move(lut);
        return c;
    };
    // The signal type is left at its default here, which shows that the colour space text alone
    // selects the BRAW label. An embedded LUT is then added in brackets rather than replacing the
    // label.
    ClipColorInfo braw;
    braw.colorSpace = "Blackmagic RAW";
    EXPECT_EQ(D::conversionLabel(braw, "Auto"), "Auto: BRAW to Extended Video");
    braw.embeddedLUT = "film.cube";
    EXPECT_EQ(D::conversionLabel(braw, "Auto"), "Auto: BRAW to Extended Video (film.cube)");
    EXPECT_EQ(D::conversionLabel(info(V::log, "Sony S-Log3", std::nullopt), "Auto"),
              "Auto: Sony S-Log3 to Rec.709");
    // Outside BRAW an embedded LUT wins over the log format: the same S-Log3 clip as above now
    // names the LUT.
    EXPECT_EQ(D::conversionLabel(info(V::log, "Sony S-Log3", "metadata"), "Auto"),
              "Auto: embedded LUT (metadata)");
    EXPECT_EQ(D::conversionLabel(info(V::rec709, std::nullopt, std::nullopt), "Auto"),
              "None: already Rec.709");
    EXPECT_EQ(D::conversionLabel(info(V::raw, std::nullopt, std::nullopt), "Auto"), "Auto: RAW to Rec.709");
    // Auto has no label for HDR, while the explicit setting below does label it. For Rec.709 it is
    // the other way round: Auto explains that nothing is needed and the explicit setting gives no
    // label.
    EXPECT_EQ(D::conversionLabel(info(V::hdr, std::nullopt, std::nullopt), "Auto"), std::nullopt);
    EXPECT_EQ(D::conversionLabel(info(V::hdr, std::nullopt, std::nullopt), "RAW to Rec.709"),
              "RAW/Log to Rec.709");
    EXPECT_EQ(D::conversionLabel(info(V::rec709, std::nullopt, std::nullopt), "RAW to Rec.709"),
              std::nullopt);
    EXPECT_EQ(D::conversionLabel(info(V::log, std::nullopt, std::nullopt), "Custom LUT"), "Custom LUT");
    EXPECT_EQ(D::conversionLabel(info(V::log, "x", std::nullopt), "None"), std::nullopt);
    // Settings are matched with their exact case. "Auto" would give "None: already Rec.709" for
    // this clip, but "auto" matches no setting and gives no label.
    EXPECT_EQ(D::conversionLabel(info(V::rec709, std::nullopt, std::nullopt), "auto"), std::nullopt);
}

TEST(ColorMetadataDetector, ReadsTagsOfFFmpegMadeFiles) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kbtest::TempDir dir;
    // The tags say Rec.709 and the comment says S-Log3, so one file carries two sources that
    // contradict each other.
    auto mov = kbtest::makeClip(dir / "bt709.mov",
                                {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                                 "-color_trc", "bt709", "-colorspace", "bt709", "-movflags",
                                 "use_metadata_tags", "-metadata", "comment=Gamma S-Log3"},
                                0.5, "160x90", 25, false);
    auto desc = D::formatDescription(mov);
    // Must stop the test on failure, as the next lines read through the optional.
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->colorPrimaries, "ITU_R_709_2");
    EXPECT_EQ(desc->transferFunction, "ITU_R_709_2");
    EXPECT_EQ(desc->ycbcrMatrix, "ITU_R_709_2");
    auto text = D::assetMetadataText(mov);
    EXPECT_NE(text.find("S-Log3"), std::string::npos);
    // The comment decides the signal type and log format, yet the primaries still come from the
    // tags, in normalized form.
    auto info = D::colorInfo(mov, desc, text);
    EXPECT_EQ(info.signalType, V::log);
    EXPECT_EQ(info.logFormat, "Sony S-Log3");
    EXPECT_EQ(info.colorPrimaries, "ITU-R 709 2");

    // Same encoding without the comment. It is the control case: with the text gone, the tags
    // alone lead to Rec.709, so the log result above can come only from the comment.
    auto plain = kbtest::makeClip(dir / "plain.mov",
                                  {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                                   "-color_trc", "bt709", "-colorspace", "bt709"},
                                  0.5, "160x90", 25, false);
    auto plainInfo = D::colorInfo(plain, D::formatDescription(plain), D::assetMetadataText(plain));
    EXPECT_EQ(plainInfo.signalType, V::rec709);
    EXPECT_EQ(plainInfo.colorSpace, "Rec.709");

    // A file that cannot be opened gives an empty optional and an empty text, so callers need no
    // exception handling for it.
    EXPECT_FALSE(D::formatDescription(dir / "missing.mov"));
    EXPECT_EQ(D::assetMetadataText(dir / "missing.mov"), "");
}
