// The R3D kit: claims, availability, the bridge record, the ExifTool fallback, posters and the
// colour normalisers.
#include "R3DKit/R3DLibrary.h"

#include "GenericRawKit/RawProcessError.h"
#include "KitTestEnvironment.h"
#include "ScopedEnvironment.h"
#include "StandinClipWriter.h"

#include <QImage>

#include <gtest/gtest.h>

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

class R3DLibraryTest : public ::testing::Test {
protected:
    // Both settings are needed: with the bridge alone the kit still counts as not installed.
    void useRealBridge() {
        bridge.set(R3D_BRIDGE);
        sdk.set(KB_R3D_LIBRARY_DIR);
    }
    // Makes a new kit on each call, so tools and variables changed in the middle of a test take
    // effect on the next one.
    R3DLibrary kit() const { return R3DLibrary(env.environment()); }

    kbtest::KitTestEnvironment env;
    // The bridge's variables are removed for the test: only what it sets counts.
    kbtest::EnvironmentVariable bridge{R3DBridgeClient::bridgeVariable, std::nullopt};
    kbtest::EnvironmentVariable sdk{R3DBridgeClient::sdkVariable, std::nullopt};
    // Const because no test here sets it. It is still removed, since a value from the machine's
    // own environment could supply a library folder the test did not ask for.
    const kbtest::EnvironmentVariable redSdk{R3DBridgeClient::redSdkVariable, std::nullopt};
};

// No file is created, so the name alone decides. The extension must be the last one, in whatever
// case: "clip.r3d.mov" ends in another and a bare "r3d" has none.
TEST_F(R3DLibraryTest, ClaimsByExtensionOnly) {
    for (const char* name : {"Clip.R3D", "clip.r3d", "/cards/A001/A001_C001.r3d"})
        EXPECT_TRUE(kit().canHandle(name)) << name;
    for (const char* name : {"clip.r3d.mov", "r3d", "clip.rmd", "clip.r3dx"})
        EXPECT_FALSE(kit().canHandle(name)) << name;
}

// Adds one piece at a time. ExifTool alone is not enough although it can supply metadata, and
// neither is the bridge without its library folder.
TEST_F(R3DLibraryTest, AvailabilityNeedsBridgeAndLibraryFolderButNotExifTool) {
    env.addTool("exiftool", "echo '[]'");
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::notInstalled);
    bridge.set(R3D_BRIDGE);
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::notInstalled);
    useRealBridge();
    EXPECT_EQ(kit().availability(), RawLibraryAvailability::available);
}

TEST_F(R3DLibraryTest, BridgeRecordFromAStandInClip) {
    useRealBridge();
    r3dtest::StandinClip spec;
    // These two give the duration expected below: 240 frames / 24 per second = 10 seconds.
    spec.frames = 240;
    spec.fps = "24";
    spec.rmdPresent = true;
    // The clip's own settings feed the capture fields and the ISO, the default settings feed the
    // decode fields. The two differ in every value checked, so a mix-up would show: the ISO must
    // be 1600, not 800.
    spec.clipSettings = "3 9 15 1600 5600 0";    // REDlogFilm in REDWideGamutRGB
    spec.defaultSettings = "3 18 13 800 5600 0"; // Log3G10 in Rec.2020
    // The keys are spelled in different ways on purpose of the check: they reach the payload in
    // lower case behind "metadata", so "Quality" becomes "metadataquality".
    spec.metadata = {{"camera_model", "V-RAPTOR 8K VV"},
                     {"Quality", "8:1"},
                     {"Reel Number", "A001"},
                     {"Lens", "Prime 50"},
                     {"Shutter", "180"}};
    const auto clip = r3dtest::writeStandinClip(env.dir() / "A001_C002.R3D", spec);

    const kit::RawClipMetadata m = kit().extractMetadata(clip);
    EXPECT_EQ(m.cameraManufacturer, "RED");
    EXPECT_EQ(m.cameraModel, "V-RAPTOR 8K VV");
    // The compression is joined to the format's name here and also stands alone as the codec
    // variant.
    EXPECT_EQ(m.rawFormat, "REDCODE RAW 8:1");
    EXPECT_EQ(m.codecVariant, "8:1");
    EXPECT_EQ(m.clipName, "A001_C002");
    EXPECT_EQ(m.reel, "A001");
    EXPECT_EQ(m.startTimecode, "01:00:00:00");
    EXPECT_EQ(m.duration, 10.0);
    EXPECT_EQ(m.recordingFPS, 24.0);
    EXPECT_EQ(m.playbackFPS, 24.0);
    EXPECT_EQ(m.captureGamma, "REDlogFilm");
    EXPECT_EQ(m.captureGamut, "REDWideGamutRGB");
    EXPECT_EQ(m.decodeGamma, "Log3G10");
    EXPECT_EQ(m.decodeGamut, "Rec.2020");
    EXPECT_EQ(m.colorScience, "IPP2");
    EXPECT_EQ(m.iso, "1600");
    EXPECT_EQ(m.lensModel, "Prime 50");
    EXPECT_EQ(m.shutter, "180");
    EXPECT_FALSE(m.ei);
    // Caused by rmdPresent above. Comparing the whole list also shows that the bridge path added
    // no fallback warning.
    EXPECT_EQ(m.warnings, std::vector<std::string>{R3DLibrary::rmdWarning});
    EXPECT_EQ(m.rawPayload.at("metadataquality"), "8:1");
    EXPECT_FALSE(m.rawPayload.count(""));
}

TEST_F(R3DLibraryTest, ExifToolFallbackAfterAnyBridgeFailure) {
    // The bridge fails (status 2); ExifTool answers with group-prefixed keys.
    bridge.set(kbtest::writeScript(env.dir() / "bridge", "echo '{\"ok\":false}'; exit 2"));
    // The library folder is a real one, so the script does get run and its own status causes the
    // fallback, not a failed lookup.
    sdk.set(KB_R3D_LIBRARY_DIR);
    // The script logs its arguments and then prints the JSON. Quoting the here-document's end mark
    // keeps the shell from expanding anything inside it.
    env.addTool(
        "exiftool",
        "printf '%s\\n' \"$@\" > '" + (env.dir() / "argv").string() +
            "'\ncat <<'J'\n[{\"Main:Model\":\"KOMODO 6K\",\"Main:FrameRate\":\"23.976 fps\","
            "\"Main:OriginalFrameRate\":\"48\",\"Main:ISO\":\"800\",\"Main:ReelNumber\":\"R2\"}]\nJ\n");
    const fs::path clip = env.dir() / "B002_C003.R3D";
    kbtest::writeFile(clip, "not a clip");

    const kit::RawClipMetadata m = kit().extractMetadata(clip);
    EXPECT_EQ(m.warnings, std::vector<std::string>{R3DLibrary::exifToolFallbackWarning});
    EXPECT_EQ(m.cameraManufacturer, "RED");
    EXPECT_EQ(m.cameraModel, "KOMODO 6K");
    EXPECT_EQ(m.rawFormat, "REDCODE RAW");
    EXPECT_FALSE(m.playbackFPS) << "\"23.976 fps\" is no strict number";
    // The original rate becomes the recording rate. The plain frame rate would be the playback
    // rate, which stays empty because its text carries a unit.
    EXPECT_EQ(m.recordingFPS, 48.0);
    EXPECT_EQ(m.iso, "800");
    EXPECT_EQ(m.reel, "R2");
    EXPECT_EQ(m.clipName, "B002_C003");
    // The ExifTool answer names no gamma, gamut or colour science, so these three are the kit's
    // defaults.
    EXPECT_EQ(m.captureGamma, "Log3G10");
    EXPECT_EQ(m.decodeGamut, "REDWideGamutRGB");
    EXPECT_EQ(m.colorScience, "IPP2");
    EXPECT_FALSE(m.startTimecode);
    EXPECT_EQ(kbtest::readFile(env.dir() / "argv"), "-G3\n-j\n" + clip.string() + "\n");
}

// With no bridge set, the kit goes straight to the fallback. A missing ExifTool gives a bare
// record with two warnings, but one that runs and fails throws, since nothing comes after it.
TEST_F(R3DLibraryTest, FallbackWithoutExifToolAndFailingExifTool) {
    const fs::path clip = kbtest::writeFile(env.dir() / "C.R3D", "");
    const kit::RawClipMetadata bare = kit().extractMetadata(clip);
    EXPECT_EQ(bare.rawFormat, "REDCODE RAW");
    // The RED defaults of the previous test appear only when ExifTool has answered. Here the maker
    // and the gamma stay empty.
    EXPECT_FALSE(bare.cameraManufacturer);
    EXPECT_FALSE(bare.captureGamma);
    EXPECT_TRUE(bare.rawPayload.empty());
    EXPECT_EQ(bare.warnings, (std::vector<std::string>{R3DLibrary::exifToolFallbackWarning,
                                                       R3DLibrary::exifToolMissingWarning}));

    env.addTool("exiftool", "echo 'Error: damaged' >&2; exit 1");
    EXPECT_THROW(kit().extractMetadata(clip), RawProcessError);
    env.addTool("exiftool", "printf '\\377\\376 not json'");
    EXPECT_THROW(kit().extractMetadata(clip), RawMetadataParseError);
}

TEST_F(R3DLibraryTest, PosterWhenTheBridgeCannotDecode) {
    RawPreviewOptions options;
    options.maxWidth = 640;
    options.maxHeight = 360;
    options.quality = 0.7;
    // No bridge is set and the clip does not exist, yet a still comes back. It fills the requested
    // 640 x 360 exactly, has no frame number and carries the poster warning.
    const RawPreviewImage still = kit().generatePreview(env.dir() / "missing.R3D", options);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(still.imageData.data(), int(still.imageData.size()), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(640, 360));
    EXPECT_EQ(still.width, 640);
    EXPECT_EQ(still.height, 360);
    EXPECT_FALSE(still.frameNumber);
    EXPECT_EQ(still.sourceLibrary, "r3dkit");
    EXPECT_EQ(still.appliedGamut, "REDWideGamutRGB");
    EXPECT_EQ(still.warnings, std::vector<std::string>{R3DLibrary::posterWarning});

    useRealBridge();
    const auto clip = r3dtest::writeStandinClip(env.dir() / "A.R3D", sized(1024, 512));
    const RawPreviewImage decodedStill = kit().generatePreview(clip, options);
    EXPECT_TRUE(decodedStill.warnings.empty());
    // A real decode is an eighth of each side, 1024 / 8 = 128 and 512 / 8 = 64. It is smaller than
    // the limits and is not enlarged to them, unlike the poster.
    EXPECT_EQ(decodedStill.width, 128);
    EXPECT_EQ(decodedStill.height, 64);
}

// Each text goes through all three functions. Blank and "Unknown" give nothing, a known name gets
// its standard spelling, and other text comes back trimmed. So "Rec. 709" loses its space as gamma
// and gamut but keeps it as colour science. "ColorVersion3" counts as IPP2 only in this exact
// case, as the last two rows show.
TEST(R3DNormalisersTest, GammaGamutAndColourScience) {
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> gamma, gamut, science;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt, std::nullopt},
        {"Unknown", std::nullopt, std::nullopt, std::nullopt},
        {" REDlogFilm ", "REDlogFilm", "REDlogFilm", "REDlogFilm"},
        {"LOG3G10", "Log3G10", "LOG3G10", "LOG3G10"},
        {"REDgamma4", "REDgamma4", "REDgamma4", "REDgamma4"},
        {"Rec. 709", "Rec.709", "Rec.709", "Rec. 709"},
        {"Rec.2020", "Rec.2020", "Rec.2020", "Rec.2020"},
        {"ST2084", "PQ", "ST2084", "ST2084"},
        {"HLG", "HLG", "HLG", "HLG"},
        {"REDWideGamutRGB", "REDWideGamutRGB", "REDWideGamutRGB", "REDWideGamutRGB"},
        {"DragonColor2", "DragonColor2", "DragonColor2", "DragonColor2"},
        {"IPP2 v1", "IPP2 v1", "IPP2 v1", "IPP2"},
        {"Legacy ColorVersion3", "Legacy ColorVersion3", "Legacy ColorVersion3", "IPP2"},
        {"Legacy colorversion3", "Legacy colorversion3", "Legacy colorversion3", "Legacy colorversion3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(R3DLibrary::normalizedGamma(c.text), c.gamma) << c.text.value_or("<none>");
        EXPECT_EQ(R3DLibrary::normalizedGamut(c.text), c.gamut) << c.text.value_or("<none>");
        EXPECT_EQ(R3DLibrary::normalizedColorScience(c.text), c.science) << c.text.value_or("<none>");
    }
}

} // namespace
