// The kit list and the default RAW metadata providers over one folder of media: ffmpeg-made clips,
// stand-in R3D clips read by the real r3d-bridge, Blackmagic RAW through fake sample programs, and
// the real ExifTool, MediaInfo and ffprobe. Each file must find its kit, give vendor metadata in the
// clip record and give a still.
#include "Fixtures.h"
#include "GenericRawKit/R3DBridgeClient.h"
#include "GuiTestEnvironment.h"
#include "KitTestEnvironment.h"
#include "ScopedEnvironment.h"
#include "Services/Pipeline/RawProviderEnrichment.h"
#include "Services/Raw/AppRawLibraryRegistry.h"
#include "Services/Raw/DefaultRawMetadataProviders.h"
#include "StandinClipWriter.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kb;

namespace {

struct Expected {
    std::string file;
    std::string kit;                    // empty: no kit claims the file
    std::vector<std::string> providers; // the providers that take the file, in order
    std::optional<std::string> manufacturer;
    bool decodedStill = false; // else a poster
};

// Posters draw text, which needs a GUI application. It is made and destroyed inside main: one destroyed
// among the program's static objects leaves the font engines it loaded unreleased.
const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

class KitsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "ffprobe", "exiftool", "mediainfo"})
            if (!kbtest::haveTool(tool))
                GTEST_SKIP() << tool << " is needed";
        for (const char* tool : {"ffprobe", "exiftool", "mediainfo"})
            env.linkTool(tool, "/usr/bin/" + std::string(tool));

        // Blackmagic RAW sample programs, faked in the application's resources.
        const fs::path samples = env.resources() / "Blackmagic RAW Mac" / "Samples";
        QImage frame(1920, 1080, QImage::Format_RGB32);
        frame.fill(Qt::darkBlue);
        frame.save(QString::fromStdString((env.dir() / "frame.png").string()), "PNG");
        kbtest::writeScript(
            samples / "ExtractMetadata" / "ExtractMetadata",
            "printf 'Camera Type: URSA Mini Pro 12K\\nviewing_gamma: Blackmagic Design Film\\n"
            "viewing_bmdgen: 5\\nSensor Rate: 25\\n'\n");
        kbtest::writeScript(samples / "ExtractFrame" / "ExtractFrame",
                            "cp '" + (env.dir() / "frame.png").string() + "' \"$3\"\n");
    }

    fs::path media(const std::string& name) const { return env.dir() / "card" / name; }
    fs::path movie(const std::string& name, const std::vector<std::string>& args) const {
        fs::create_directories(media("").parent_path());
        return kbtest::makeClip(media(name), args, 1.0, "320x180", 25, true);
    }

    kbtest::KitTestEnvironment env;
    // The real bridge on the stand-in SDK, and a temporary folder of the test's own.
    kbtest::EnvironmentVariable bridge{R3DBridgeClient::bridgeVariable, R3D_BRIDGE};
    const kbtest::EnvironmentVariable sdk{R3DBridgeClient::sdkVariable, KB_R3D_LIBRARY_DIR};
    const kbtest::TemporaryFolder temporary{env.dir() / "tmp"};
};

TEST_F(KitsEndToEndTest, EveryFileFindsItsKitMetadataAndStill) {
    fs::create_directories(media(""));
    r3dtest::StandinClip red;
    red.width = 2048;
    red.height = 1080;
    red.metadata = {{"camera_model", "KOMODO 6K"}};
    r3dtest::writeStandinClip(media("A001_C002.R3D"), red);
    r3dtest::writeStandinClip(media("B001_NRAW.nev"), red);
    kbtest::writeFile(media("C001_C003.braw"), "braw bytes");
    kbtest::writeFile(media("H001_broken.R3D"), "");
    movie("D001_zorv.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    movie("E001C002_xocn.mxf", {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-f", "mxf"});
    movie("F001_canon.mxf", {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-f", "mxf"});
    movie("P1000123_vlog.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-metadata", "make=Panasonic"});
    movie("G001_proresraw.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    movie("plain.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});

    const std::vector<Expected> expected{
        {"A001_C002.R3D", "r3dkit", {"r3dkit"}, "RED", true},
        {"B001_NRAW.nev", "nikonrawkit", {"nikonrawkit"}, "Nikon", true},
        {"C001_C003.braw", "brawkit", {"brawkit"}, "Blackmagic Design", true},
        {"D001_zorv.mov", "zorvrawkit", {"zorvrawkit"}, std::nullopt, true},
        {"E001C002_xocn.mxf", "sonyrawkit", {"sonyrawkit"}, "Sony", false},
        {"F001_canon.mxf", "canonrawkit", {"canonrawkit"}, "Canon", false},
        {"P1000123_vlog.mov", "panasonicrawkit", {"panasonicrawkit"}, "Panasonic", false},
        {"G001_proresraw.mov", "proresrawkit", {"proresrawkit"}, std::nullopt, true},
        {"plain.mov", "", {}, std::nullopt, false},
    };

    const RawKitEnvironment kitEnvironment = env.environment();
    const RawLibraryRegistry kits = AppRawLibraryRegistry::make({}, kitEnvironment);
    MetadataToolResultCache cache(env.dir() / "cache");
    const RawMetadataProviderRegistry providers(DefaultRawMetadataProviders::make(kitEnvironment), {{}, {}});
    const RawProviderEnrichment enrichment(providers, cache);

    RawPreviewOptions options;
    options.maxWidth = 320;
    options.maxHeight = 180;
    options.quality = 0.8;

    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        const fs::path file = media(e.file);
        const auto kit = kits.library(file);
        EXPECT_EQ(kit ? kit->id() : std::string(), e.kit);

        ClipMetadata clip;
        clip.path = file.string();
        clip.fileName = e.file;
        MetadataContext context;
        context.filePath = clip.path;
        std::vector<std::string> taking;
        for (const auto& provider : providers.activeProviders())
            if (provider->canHandle(file, context))
                taking.push_back(provider->id());
        EXPECT_EQ(taking, e.providers);

        RawMetadataBundle bundle;
        std::vector<std::string> warnings;
        enrichment.applyRawProviders(file, bundle, warnings, clip);
        for (const auto& id : e.providers) {
            ASSERT_TRUE(bundle.rawSDK.count(id)) << id << ": " << (warnings.empty() ? "" : warnings.front());
            const auto record = RawSDKMetadata::fromJson(nlohmann::json::parse(bundle.rawSDK.at(id)));
            ASSERT_TRUE(record);
            EXPECT_EQ(record->providerID, id);
        }
        if (e.manufacturer) {
            EXPECT_EQ(clip.camera.manufacturer, e.manufacturer);
        }
        EXPECT_EQ(clip.metadataSources.size(), e.providers.size());

        if (!kit)
            continue;
        const RawPreviewImage still = kit->generatePreview(file, options);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(still.imageData.data(), int(still.imageData.size()), "JPEG"));
        EXPECT_EQ(decoded.width(), still.width);
        EXPECT_EQ(decoded.height(), still.height);
        EXPECT_LE(decoded.width(), 320);
        EXPECT_LE(decoded.height(), 180);
        EXPECT_EQ(still.sourceLibrary, e.kit);
        EXPECT_EQ(still.warnings.empty(), e.decodedStill)
            << (still.warnings.empty() ? "" : still.warnings.front());
    }

    // An empty R3D file: the bridge refuses it, ExifTool fails on it, and the clip says which provider
    // failed.
    ClipMetadata broken;
    broken.path = media("H001_broken.R3D").string();
    RawMetadataBundle bundle;
    std::vector<std::string> warnings;
    enrichment.applyRawProviders(broken.path, bundle, warnings, broken);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("r3dkit SDK metadata failed: ", 0), 0u) << warnings[0];
    EXPECT_TRUE(bundle.rawSDK.empty());
    const auto brokenKit = kits.library(broken.path);
    ASSERT_TRUE(brokenKit);
    EXPECT_EQ(brokenKit->generatePreview(broken.path, options).warnings,
              std::vector<std::string>{"RED SDK decoder unavailable; generated metadata poster preview"});

    // A rescan answers from the cache: the R3D record comes back without running the bridge.
    bridge.set("/nonexistent/r3d-bridge");
    ClipMetadata again;
    again.path = media("A001_C002.R3D").string();
    warnings.clear();
    enrichment.applyRawProviders(again.path, bundle, warnings, again);
    EXPECT_EQ(again.camera.model, "KOMODO 6K");
}

} // namespace
