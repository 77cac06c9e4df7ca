// A generated card folder goes the whole road: the scanner's inventory, the scan's sidecar index,
// base extraction and enrichment with the real ffprobe, MediaInfo and ExifTool.
#include "Services/Pipeline/AVFoundationMetadataExtractor.h"
#include "Services/Pipeline/FileScanner.h"
#include "Services/Pipeline/MetadataPipelineService.h"
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    ASSERT_EQ(kbtest::runProgram(args), 0) << args.back();
}

const char* kSonyXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta><LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="10000000" status="increment"/>
</LtcChangeTable><VideoFormat><VideoFrame videoCodec="AVC_3840_2160_HP" captureFps="25p"/></VideoFormat>
<Item name="CaptureGammaEquation" value="s-log3-cine"/><Item name="CaptureColorPrimaries" value="s-gamut3-cine"/>
<Item name="CameraAttributes" value="ILME-FX6"/></NonRealTimeMeta>)";

const char* kCpl = R"(<CompositionPlaylist><Id>urn:uuid:cpl-1</Id><ContentTitle>Show_S01E01</ContentTitle>
<EditRate>25 1</EditRate></CompositionPlaylist>)";

} // namespace

TEST(InventoryEndToEnd, AMixedCardBecomesEnrichedClipsWithTheirSidecarsAndIssues) {
    for (const char* tool : {"ffmpeg", "ffprobe", "mediainfo", "exiftool"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    kbtest::TempDir dir;
    const fs::path card = dir / "CARD";
    kbtest::makeClip(card / "A001" / "A001C001.mov", {"-c:v", "libx264", "-c:a", "pcm_s16le"}, 1, "64x36");
    kbtest::makeClip(card / "A001" / "C0002.MP4", {"-c:v", "libx264", "-c:a", "aac"}, 1, "64x36");
    kbtest::makeClip(card / "A001" / "Proxy" / "A001C001_proxy.mov", {"-c:v", "libx264"}, 1, "32x18", 25,
                     false);
    kbtest::makeClip(card / "IMF" / "video" / "V1.mxf", {"-c:v", "mpeg2video", "-f", "mxf"}, 1, "64x36", 25,
                     false);
    fs::create_directories(card / "SEQ");
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "5",
            (card / "SEQ" / "Shot_%04d.dpx").string()});
    fs::create_directories(card / "SOUND");
    ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", (card / "SOUND" / "Scene 12 'take' 1.wav").string()});
    ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", (card / "A001" / "A001C001_ch1.wav").string()});
    kbtest::writeFile(card / "A001" / "A001C001.txt",
                      "slate.txt\nCamera Model: MAVO Edge\nClip Name: A001C001\n");
    kbtest::writeFile(card / "A001" / "C0002M01.XML", kSonyXml);
    kbtest::writeFile(card / "A001" / "look.cube", "LUT_3D_SIZE 2\n");
    kbtest::writeFile(card / "IMF" / "ASSETMAP.xml", "<AssetMap><Id>urn:uuid:am</Id></AssetMap>");
    kbtest::writeFile(card / "IMF" / "CPL_show.xml", kCpl);
    kbtest::writeFile(card / "A001" / "-broken.mov", "not a movie");

    const auto inventory = FileScanner{}.scanInventory(card);
    std::vector<std::string> listed;
    for (const auto& f : inventory.videoFiles)
        listed.push_back(f.lexically_relative(card).string());
    EXPECT_EQ(listed, (std::vector<std::string>{"A001/-broken.mov", "A001/A001C001.mov", "A001/C0002.MP4",
                                                "IMF/video/V1.mxf", "SEQ/Shot_0001.dpx",
                                                "SOUND/Scene 12 'take' 1.wav"}));
    EXPECT_EQ(inventory.proxyCount, 1);

    MetadataToolResultCache cache(dir / "cache");
    MetadataPipelineService::Services services;
    services.locator = ExternalToolLocator(RawCLIProvider(dir / "no-resources", std::string()));
    services.sidecarProvider = std::make_shared<IndexedSidecarMetadataProvider>(inventory.sidecarFiles);
    services.toolResultCache = &cache;
    const MetadataPipelineService pipeline(services, ScanDepth::balanced);
    const AVFoundationMetadataExtractor extractor(
        [&](ClipMetadata clip, const fs::path& file) { return pipeline.enrich(clip, file); });

    std::map<std::string, ClipMetadata> clips;
    std::vector<ScanErrorItem> issues;
    for (const auto& file : inventory.videoFiles) {
        auto result = extractor.metadata(file, card);
        if (auto* clip = std::get_if<ClipMetadata>(&result))
            clips[clip->fileName] = *clip;
        else
            issues.push_back(std::get<ScanErrorItem>(result));
    }
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].path, (card / "A001" / "-broken.mov").string());
    ASSERT_EQ(clips.size(), 5u);

    const auto& mov = clips.at("A001C001.mov");
    EXPECT_EQ(mov.reelName, "A001");
    EXPECT_EQ(mov.camera.manufacturer, "Kinefinity");
    EXPECT_EQ(mov.width, 64);
    EXPECT_EQ(mov.status, ClipStatus::readable);
    EXPECT_EQ(mov.sidecars, (std::vector<std::string>{(card / "A001" / "A001C001_ch1.wav").string(),
                                                      (card / "A001" / "A001C001.txt").string(),
                                                      (card / "A001" / "look.cube").string()}));
    auto hasSource = [](const ClipMetadata& c, MetadataSource s) {
        return std::find(c.metadataSources.begin(), c.metadataSources.end(), s) != c.metadataSources.end();
    };
    for (const auto s : {MetadataSource::avFoundation, MetadataSource::sidecar, MetadataSource::mediaInfo,
                         MetadataSource::exifTool})
        EXPECT_TRUE(hasSource(mov, s)) << rawValue(s);

    const auto& sony = clips.at("C0002.MP4");
    EXPECT_EQ(sony.camera.manufacturer, "Sony");
    EXPECT_EQ(sony.timecode, "10:00:00:00");
    EXPECT_EQ(sony.colorInfo.cameraGamma, "Sony S-Log3");

    const auto& mxf = clips.at("V1.mxf");
    EXPECT_EQ(mxf.status, ClipStatus::partiallyReadable);
    EXPECT_EQ(mxf.reelName, "IMF/video");
    EXPECT_EQ(mxf.sidecars, (std::vector<std::string>{(card / "IMF" / "ASSETMAP.xml").string(),
                                                      (card / "IMF" / "CPL_show.xml").string()}));
    EXPECT_EQ(mxf.recording.formatFPS, "25");
    EXPECT_TRUE(hasSource(mxf, MetadataSource::ffprobe));
    EXPECT_EQ(mxf.codec.has_value(), true);

    const auto& dpx = clips.at("Shot_0001.dpx");
    EXPECT_EQ(dpx.codec, "DPX");
    EXPECT_EQ(dpx.width, 64);
    EXPECT_EQ(dpx.raw.format, "DPX image sequence");

    const auto& wav = clips.at("Scene 12 'take' 1.wav");
    EXPECT_EQ(wav.colorInfo.colorSpace, "Audio only");
    EXPECT_EQ(wav.reelName, "SOUND");

    // The Sony clip's sidecar proposes S-Log3 while its container says nothing: no clip loses data,
    // and whatever disagreed is listed once.
    for (const auto& [name, clip] : clips) {
        std::set<std::string> seen;
        for (const auto& conflict : clip.conflicts)
            EXPECT_TRUE(seen.insert(toJson(conflict).dump()).second) << name;
    }
}
