// The N-RAW kit: claims, availability, the bridge record with the N-Log signature, the merged
// tool fallback, posters and the lenient readers.
#include "NikonRawKit/NikonRawLibrary.h"

#include "KitTestEnvironment.h"
#include "ScopedEnvironment.h"
#include "StandinClipWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// A stand-in clip of the given size, everything else as the generator makes it.
r3dtest::StandinClip sized(unsigned long long width, unsigned long long height) {
    r3dtest::StandinClip clip;
    clip.width = width;
    clip.height = height;
    return clip;
}

// Each test starts with no bridge variable set and adds the tools it wants, so a result depends on
// what the test itself put in place.
class NikonRawLibraryTest : public ::testing::Test {
protected:
    // Sets the program and the library folder together. Tests that go through the bridge call this
    // before kit().
    void useRealBridge() {
        bridge.set(R3D_BRIDGE);
        sdk.set(KB_R3D_LIBRARY_DIR);
    }
    // A fake tool that prints `json`.
    void addJsonTool(const std::string& name, const std::string& json) {
        // The quoted 'J' keeps the shell from expanding anything in the JSON, so dollar signs,
        // backticks and backslashes arrive as written. A line holding only J would end the text
        // early.
        env.addTool(name, "cat <<'J'\n" + json + "\nJ\n");
    }
    // Builds a new library on every call, so a test can add or remove tools between two calls and
    // the next call works from the changed set.
    NikonRawLibrary kit() const { return NikonRawLibrary(env.environment()); }

    kbtest::KitTestEnvironment env;
    // The bridge's variables are removed for the test: only what it sets counts.
    kbtest::EnvironmentVariable bridge{R3DBridgeClient::bridgeVariable, std::nullopt};
    kbtest::EnvironmentVariable sdk{R3DBridgeClient::sdkVariable, std::nullopt};
    // Const because no test sets it: this variable stays removed for the whole of each test.
    const kbtest::EnvironmentVariable redSdk{R3DBridgeClient::redSdkVariable, std::nullopt};
};

TEST_F(NikonRawLibraryTest, ClaimsNevAndNRawNamedMovies) {
    // Letter case does not matter, and both spellings, NRAW and N-RAW, count in the name of a .mov
    // file.
    for (const char* name : {"A.NEV", "clip_NRAW.mov", "Clip N-RAW.MOV"})
        EXPECT_TRUE(kit().canHandle(name)) << name;
    // Near misses: no marker in the name, the marker as the extension, the marker only in the
    // folder, and the marker on a file that is not a .mov.
    for (const char* name : {"clip.mov", "clip.nraw", "nraw/clip.mov", "NRAW.mp4"})
        EXPECT_FALSE(kit().canHandle(name)) << name;
    try {
        // The clip is never created, so the refusal has to come from the name and not from a
        // failed read.
        kit().extractMetadata(env.dir() / "clip.mov");
        ADD_FAILURE();
    } catch (const RawKitError& e) {
        EXPECT_EQ(e.kind(), RawKitError::Kind::unsupportedFile);
        // The message gives the file name alone, without the folder.
        EXPECT_EQ(std::string(e.what()), "NikonRawKit cannot handle clip.mov");
    }
}

TEST_F(NikonRawLibraryTest, AvailableWithTheBridgeOrAnyFallbackTool) {
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::notInstalled);
    env.addTool("ffprobe", "exit 0");
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::available);
    // With the fake tool gone, the last check can pass only through the bridge.
    fs::remove(env.tools() / "ffprobe");
    useRealBridge();
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::available);
}

TEST_F(NikonRawLibraryTest, BridgeRecordAndTheNLogSignature) {
    useRealBridge();
    r3dtest::StandinClip spec;
    // 50 frames at 25 frames per second give the duration of 2.0 seconds expected below.
    spec.frames = 50;
    spec.fps = "25";
    spec.edgeTimecode = "02:00:00:00";
    spec.clipSettings = "3 14 13 800 5600 1";
    spec.defaultSettings = "3 15 13 800 5600 1";
    // The shutter value has a fraction on purpose: 47.9 must come out as 1/47, cut off and not
    // rounded to 1/48.
    spec.metadata = {
        {"camera_model", "NIKON"}, {"shutter_fractions", "47.9"}, {"lens_name", "NIKKOR Z 50mm"}};
    const auto clip = r3dtest::writeStandinClip(env.dir() / "A001_NRAW.nev", spec);

    kit::RawClipMetadata m = kit().extractMetadata(clip);
    EXPECT_EQ(m.cameraManufacturer, "Nikon");
    EXPECT_FALSE(m.cameraModel) << "the bare maker name is no model";
    EXPECT_EQ(m.rawFormat, "Nikon N-RAW");
    EXPECT_EQ(m.codecVariant, "N-RAW");
    EXPECT_EQ(m.startTimecode, "02:00:00:00") << "the edge timecode comes first";
    EXPECT_EQ(m.duration, 2.0);
    EXPECT_EQ(m.playbackFPS, 25.0);
    EXPECT_EQ(m.captureGamma, "PQ") << "clipGamma, reached through the alias Gamma";
    EXPECT_EQ(m.captureGamut, "Rec.2020");
    EXPECT_EQ(m.decodeGamma, "Rec.709") << "BT.1886";
    EXPECT_EQ(m.decodeGamut, "Rec.2020");
    EXPECT_EQ(m.colorScience, "Nikon N-RAW / IPP2");
    EXPECT_EQ(m.shutter, "1/47");
    EXPECT_EQ(m.lensModel, "NIKKOR Z 50mm");
    // An empty list shows that the bridge answered, because the tool fallback adds its own
    // warning.
    EXPECT_TRUE(m.warnings.empty());

    // The same clip with "n-log" among its bytes: N-Log and N-Gamut whatever the reply says.
    std::ofstream(clip, std::ios::app) << "\nmeta note\trecorded in n-LoG\n";
    m = kit().extractMetadata(clip);
    EXPECT_TRUE(m.warnings.empty()) << "still the bridge's record";
    // The signature replaces the PQ and Rec.2020 that the same clip gave before the text was
    // appended.
    EXPECT_EQ(m.captureGamma, "N-Log");
    EXPECT_EQ(m.captureGamut, "N-Gamut");
}

TEST_F(NikonRawLibraryTest, SignatureSearchReadsExactlyTheFirst16MiB) {
    // Writes `at` zero bytes and then the word, so the word starts exactly at offset `at`. The
    // zeros go out in blocks of at most 1 MiB, the last one shortened to fit. The stream closes
    // when the lambda returns, so the whole file is on disk before the search opens it.
    const auto make = [&](const char* name, std::uint64_t at, const std::string& word) {
        const fs::path file = env.dir() / name;
        std::ofstream out(file, std::ios::binary);
        std::string zeros(1 << 20, '\0');
        for (std::uint64_t written = 0; written < at;) {
            const auto n = std::min<std::uint64_t>(zeros.size(), at - written);
            out.write(zeros.data(), std::streamsize(n));
            written += n;
        }
        out << word;
        return file;
    };
    const auto limit = NikonRawLibrary::signatureScanBytes;
    // Four letters starting at limit - 4 end on the last byte that is searched.
    EXPECT_TRUE(NikonRawLibrary::fileContainsNLogSignature(make("end.nev", limit - 4, "nLoG")));
    // This word starts two bytes before the 1 MiB mark and ends three bytes after it. A search
    // that reads in blocks of that size and forgets the end of the previous block would miss it.
    EXPECT_TRUE(NikonRawLibrary::fileContainsNLogSignature(make("edge.nev", (1 << 20) - 2, "N-LOG")));
    // One byte further on, the final G lies just outside the limit, so reading a single byte too
    // many would make this fail.
    EXPECT_FALSE(NikonRawLibrary::fileContainsNLogSignature(make("past.nev", limit - 3, "NLOG")));
    EXPECT_FALSE(NikonRawLibrary::fileContainsNLogSignature(make("none.nev", 100, "N_LOG")));
    // A file that cannot be opened counts as having no signature; it does not throw.
    EXPECT_FALSE(NikonRawLibrary::fileContainsNLogSignature(env.dir() / "missing.nev"));
}

TEST_F(NikonRawLibraryTest, FallbackMergesToolsInOrderAndNeverFails) {
    // All three tools give FrameRate with different values, 25, 50 and 30, so the value in the
    // result tells which tool won.
    addJsonTool("exiftool", R"([{"Model":"Z 9","FrameRate":"25","TimeCode":"10:00:00:00","ISO":"800",
                                "TransferFunction":"N-Log"}])");
    addJsonTool("mediainfo", R"({"media":{"@ref":"x","track":[{"@type":"General"}]},"FrameRate":"50"})");
    addJsonTool("ffprobe", R"({"format":{"duration":"12.500000","format_name":"mov"},"FrameRate":"30"})");
    const fs::path clip = kbtest::writeFile(env.dir() / "B_NRAW.mov", "x");

    kit::RawClipMetadata m = kit().extractMetadata(clip);
    EXPECT_EQ(m.warnings, std::vector<std::string>{NikonRawLibrary::fallbackWarning});
    EXPECT_EQ(m.cameraModel, "Z 9");
    EXPECT_EQ(m.playbackFPS, 25.0) << "ExifTool's value wins for the same key";
    EXPECT_EQ(m.timecodeFPS, 25.0);
    // Only ffprobe reports a duration, nested under "format", so a later tool still fills what the
    // earlier ones left open.
    EXPECT_EQ(m.duration, 12.5);
    EXPECT_EQ(m.startTimecode, "10:00:00:00");
    EXPECT_EQ(m.captureGamma, "N-Log");
    EXPECT_EQ(m.captureGamut, "N-Gamut");
    EXPECT_EQ(m.colorScience, "Nikon N-RAW");
    EXPECT_EQ(m.ei, "800");
    EXPECT_EQ(m.rawPayload.at("Model"), "Z 9");
    EXPECT_EQ(m.rawPayload.at("ISO"), "800");

    // ExifTool fails; the others still answer, and the warning says so.
    env.addTool("exiftool", "exit 1");
    m = kit().extractMetadata(clip);
    EXPECT_EQ(m.warnings,
              (std::vector<std::string>{NikonRawLibrary::fallbackWarning, NikonRawLibrary::exifToolWarning}));
    // Without ExifTool's 25, the choice is between 50 and 30.
    EXPECT_EQ(m.playbackFPS, 50.0) << "MediaInfo's value wins over ffprobe's";

    // No tool at all.
    for (const char* tool : {"exiftool", "mediainfo", "ffprobe"})
        fs::remove(env.tools() / tool);
    m = kit().extractMetadata(clip);
    EXPECT_EQ(m.cameraManufacturer, "Nikon");
    EXPECT_EQ(m.codecVariant, "N-RAW");
    EXPECT_EQ(m.clipName, "B_NRAW");
    // No tool is left to report a gamut, so this value comes from the kit itself.
    EXPECT_EQ(m.captureGamut, "N-Gamut");
    EXPECT_TRUE(m.rawPayload.empty());
    EXPECT_EQ(m.warnings.size(), 2u);
}

TEST_F(NikonRawLibraryTest, FallbackSurvivesBadToolOutput) {
    // Three kinds of bad output: megabytes that are no JSON, bytes that are not valid UTF-8 before
    // broken JSON, and valid JSON that is a list of numbers with no named fields. None may throw
    // or leave anything in the payload.
    env.addTool("exiftool", "head -c 3000000 /dev/zero | tr '\\0' 'x'");
    env.addTool("mediainfo", "printf '\\377\\376{{{'");
    env.addTool("ffprobe", "printf '[1,2,3]'");
    const kit::RawClipMetadata m = kit().extractMetadata(kbtest::writeFile(env.dir() / "C.nev", ""));
    // As many warnings as when ExifTool exits with 1, although this one ends normally.
    EXPECT_EQ(m.warnings.size(), 2u);
    EXPECT_EQ(m.rawFormat, "Nikon N-RAW");
    EXPECT_TRUE(m.rawPayload.empty());
}

TEST_F(NikonRawLibraryTest, PosterOrDecodedStill) {
    RawPreviewOptions options;
    options.maxWidth = 320;
    options.maxHeight = 180;
    options.quality = 0.8;
    // D.nev does not exist and no bridge is set, so the poster has to be made without reading a
    // clip.
    const RawPreviewImage poster = kit().generatePreview(env.dir() / "D.nev", options);
    EXPECT_EQ(poster.warnings, std::vector<std::string>{NikonRawLibrary::posterWarning});
    EXPECT_EQ(poster.sourceLibrary, "nikonrawkit");
    EXPECT_EQ(poster.appliedGamma, "N-Log");
    QImage decoded;
    // Decoding the bytes proves that they are a real JPEG; the size check after it needs a loaded
    // image.
    ASSERT_TRUE(decoded.loadFromData(poster.imageData.data(), int(poster.imageData.size()), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(320, 180));

    useRealBridge();
    const auto clip = r3dtest::writeStandinClip(env.dir() / "E.nev", sized(2048, 1080));
    const RawPreviewImage still = kit().generatePreview(clip, options);
    EXPECT_TRUE(still.warnings.empty());
    // 2048x1080 divided by 8 is 256x135, which fits into 320x180, while a quarter, 512x270, would
    // not. The still is not enlarged to fill the box.
    EXPECT_EQ(still.width, 256);
    EXPECT_EQ(still.height, 135);
    EXPECT_EQ(still.appliedGamut, "N-Gamut");
}

TEST(NikonReadersTest, NumbersDurationsAndShutters) {
    // A zero divisor makes no fraction: "30/0" reads as 300, its digits run together. Clock text
    // does the same as a number, so "0:01:02" gives 102, but as a duration it is 0 hours, 1 minute
    // and 2 seconds, or 62. Two-part "01:02" is no duration.
    const struct {
        std::optional<std::string> text;
        std::optional<double> number, duration;
    } numbers[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {" ", std::nullopt, std::nullopt},
        {"24000/1001", 24000.0 / 1001, 24000.0 / 1001},
        {"25 fps", 25, 25},
        {"25 FPS", 25, 25},
        {"30/0", 300, 300},
        {"12.5 s", 12.5, 12.5},
        {"62.000000", 62, 62},
        {"0:01:02", 102, 62},
        {"01:02", 102, std::nullopt},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(NikonRawLibrary::doubleValue(c.text), c.number) << c.text.value_or("<none>");
        EXPECT_EQ(NikonRawLibrary::durationValue(c.text), c.duration) << c.text.value_or("<none>");
    }

    // A fraction of zero, or one too large for a 64-bit integer, is passed over in favour of the
    // degrees, which are written with one decimal. A plain shutter text is kept as it stands.
    const struct {
        RawMetadataFields fields;
        std::optional<std::string> shutter;
    } shutters[] = {
        {{{"metadatashutterfractions", "48"}}, "1/48"},
        {{{"shutterfractions", "0"}, {"shutterdegrees", "180"}}, "180.0 deg"},
        {{{"shutterfractions", "99999999999999999999999"}, {"shutterdegrees", "172.8"}}, "172.8 deg"},
        {{{"shutter", "1/50"}}, "1/50"},
        {{}, std::nullopt},
    };
    for (const auto& c : shutters)
        EXPECT_EQ(NikonRawLibrary::nikonSDKShutter(c.fields), c.shutter);
}

TEST(NikonReadersTest, Normalisers) {
    EXPECT_EQ(NikonRawLibrary::normalizedCameraModel("Nikon"), std::nullopt);
    EXPECT_EQ(NikonRawLibrary::normalizedCameraModel(" NIKON "), std::nullopt);
    EXPECT_EQ(NikonRawLibrary::normalizedCameraModel("Z 9"), "Z 9");

    // The capture readers return nothing for a name they do not know, while the decode readers
    // hand the text back unchanged, as with "ngamut". "Unknown" is the exception and gives nothing
    // in all four. "Rec.709" is valid both as a gamma and as a gamut.
    const struct {
        std::string text;
        std::optional<std::string> gamma, gamut, decodeGamma, decodeGamut;
    } cases[] = {
        {"N-Log", "N-Log", std::nullopt, "N-Log", "N-Log"},
        {"ST 2084", "PQ", std::nullopt, "PQ", "ST 2084"},
        {"Rec.709", "Rec.709", "Rec.709", "Rec.709", "Rec.709"},
        {"BT.2020", std::nullopt, "Rec.2020", "BT.2020", "BT.2020"},
        {"Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"ngamut", std::nullopt, "N-Gamut", "ngamut", "ngamut"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NikonRawLibrary::normalizedNikonGamma(c.text), c.gamma) << c.text;
        EXPECT_EQ(NikonRawLibrary::normalizedNikonGamut(c.text), c.gamut) << c.text;
        EXPECT_EQ(NikonRawLibrary::normalizedDecodeGamma(c.text), c.decodeGamma) << c.text;
        EXPECT_EQ(NikonRawLibrary::normalizedDecodeGamut(c.text), c.decodeGamut) << c.text;
    }
}

} // namespace
