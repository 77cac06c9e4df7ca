// Display-field catalogue, field texts and per-target visibility.
#include "Models/MetadataDisplaySettings.h"

#include "Models/ClipModels.h"

#include <gtest/gtest.h>

using namespace kb;
using F = MetadataDisplayField;
using T = MetadataDisplayTarget;

TEST(MetadataDisplayField, CatalogueIdsGroupsAndTitles) {
    const auto& all = allMetadataDisplayFields();
    ASSERT_EQ(all.size(), 60u);
    // First field of each group, by position in the catalogue.
    const std::vector<std::pair<size_t, const char*>> groupStarts = {
        {0, "Camera"},          {5, "Lens / Exposure"}, {13, "Video"}, {22, "Timecode"}, {26, "Color"},
        {42, "RAW / Sidecars"}, {50, "Audio"},          {52, "File"},  {59, "Warnings"}, {60, nullptr}};
    for (size_t g = 0; g + 1 < groupStarts.size(); ++g)
        for (size_t i = groupStarts[g].first; i < groupStarts[g + 1].first; ++i)
            EXPECT_EQ(group(all[i]), groupStarts[g].second) << i;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        EXPECT_EQ(metadataDisplayFieldFromRaw(rawValue(all[i])), all[i]);
    }
    for (const char* bad : {"CameraMaker", "camera_maker", ""})
        EXPECT_EQ(metadataDisplayFieldFromRaw(bad), std::nullopt);

    struct Row {
        F field;
        const char* raw;
        const char* title;
        const char* csv;
    };
    const Row rows[] = {
        {F::cameraMaker, "cameraMaker", "Maker", "Camera Manufacturer"},
        {F::cameraSerial, "cameraSerial", "Serial", "Camera Serial"},
        {F::exposureISO, "exposureISO", "ISO / EI", "ISO / EI"},
        {F::videoAspect, "videoAspect", "Aspect", "Display Aspect"},
        {F::videoFormat, "videoFormat", "Video Format", "Video Video Format"},
        {F::videoDuration, "videoDuration", "Duration", "Duration Seconds"},
        {F::timecodeConfidence, "timecodeConfidence", "Confidence", "Timecode Confidence"},
        {F::colorSelectedGamma, "colorSelectedGamma", "Selected Gamma", "Camera Gamma"},
        {F::colorProfile, "colorProfile", "Profile", "Color Profile"},
        {F::colorConfidence, "colorConfidence", "Confidence", "Detection Confidence"},
        {F::rawSidecars, "rawSidecars", "Sidecars", "RAW / Sidecars Sidecars"},
        {F::audioTracks, "audioTracks", "Tracks", "Audio Details"},
        {F::fileSize, "fileSize", "Size", "Size Bytes"},
        {F::warnings, "warnings", "Warnings", "Warnings Warnings"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(rawValue(r.field), r.raw);
        EXPECT_EQ(title(r.field), r.title);
        EXPECT_EQ(csvTitle(r.field), r.csv);
    }
    // The twenty fields without a CSV title of their own.
    for (const char* id : {"cameraSerial",      "cameraRecorder",    "videoFormat",      "timecodeConfidence",
                           "colorCaptureGamma", "colorCaptureGamut", "colorDecodeGamma", "colorDecodeGamut",
                           "colorProfile",      "colorPrimaries",    "colorMatrix",      "colorRange",
                           "rawFormat",         "rawSDKProvider",    "rawSDKStatus",     "rawEmbeddedLUT",
                           "rawSDKPayloads",    "rawSidecars",       "rawSDKWarnings",   "warnings"}) {
        const F f = *metadataDisplayFieldFromRaw(id);
        EXPECT_EQ(csvTitle(f), std::string(group(f)) + " " + std::string(title(f))) << id;
    }
    EXPECT_EQ(csvTitle(F::colorSpace), "Color Space");
    EXPECT_EQ(csvTitle(F::colorTransfer), "Transfer Function");
}

TEST(MetadataDisplayField, ShutterNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"180 Degrees ", "180°"}, {"90 degree", "90°"}, {"45.0 deg", "45.0°"},
        {"172.8Â°", "172.8°"},    {"172.8º", "172.8°"}, {"1/50", "1/50"},
        {"180°", "180°"},         {"   ", ""},          {"172.8\xEF\xBF\xBD", "172.8°"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(formattedShutterValue(in), out) << in;
    ClipMetadata clip;
    EXPECT_EQ(displayValue(F::exposureShutter, clip), "Unknown");
}

TEST(MetadataDisplayField, ClipTexts) {
    ClipMetadata clip;
    EXPECT_EQ(displayValue(F::videoAspect, clip), "Unknown");
    clip.width = 1920;
    clip.height = 1080;
    EXPECT_EQ(displayValue(F::videoResolution, clip), "1920 x 1080");
    EXPECT_EQ(displayValue(F::videoAspect, clip), "1.78");
    clip.desqueezeFactor = 2;
    EXPECT_EQ(displayValue(F::videoAspect, clip), "3.56 display / 1.78 sensor");
    EXPECT_EQ(displayValue(F::videoDesqueeze, clip), "2x");
    clip.desqueezeFactor = 1.0005;
    EXPECT_EQ(displayValue(F::videoAspect, clip), "1.78");
    clip.desqueezeFactor = 0;
    EXPECT_EQ(displayValue(F::videoDesqueeze, clip), "None");
    clip.height = 0;
    EXPECT_EQ(displayValue(F::videoAspect, clip), "Unknown");

    for (const auto& [rate, text] : std::vector<std::pair<double, const char*>>{
             {23.976, "24 fps"}, {29.97, "30 fps"}, {25, "25 fps"}, {59.94, "59.9 fps"}}) {
        clip.frameRate = rate;
        EXPECT_EQ(displayValue(F::videoFrameRate, clip), text);
    }

    clip.camera.model = "ILME-FX6";
    clip.camera.deviceModelName = "FX6";
    EXPECT_EQ(displayValue(F::cameraModel, clip), "FX6");

    clip.timecode = "01:00:00:00";
    clip.timecodeInfo = ClipTimecode{};
    EXPECT_EQ(displayValue(F::timecodeStart, clip), "01:00:00:00");
    EXPECT_EQ(displayValue(F::timecodeFPS, clip), "Unknown");
    EXPECT_EQ(displayValue(F::timecodeConfidence, clip), "Unknown");
    clip.timecodeInfo->startTimecode = "10:00:00:00";
    clip.timecodeInfo->confidence = MetadataConfidence::exact;
    clip.timecodeInfo->fps = 25;
    EXPECT_EQ(displayValue(F::timecodeStart, clip), "10:00:00:00");
    EXPECT_EQ(displayValue(F::timecodeConfidence, clip), "Exact");
    EXPECT_EQ(displayValue(F::timecodeFPS, clip), "25");

    EXPECT_EQ(displayValue(F::colorConfidence, clip), "Unknown");
    clip.colorInfo.confidence = DetectionConfidence::medium;
    EXPECT_EQ(displayValue(F::colorConfidence, clip), "Medium");
    clip.resolvedColor.confidence = MetadataConfidence::exact;
    EXPECT_EQ(displayValue(F::colorConfidence, clip), "Exact");

    EXPECT_EQ(displayValue(F::rawSDKProvider, clip), "None");
    clip.rawMetadata.rawSDK = {{"b", "{}"}, {"a", "{}"}};
    EXPECT_EQ(displayValue(F::rawSDKProvider, clip), "a, b");
    EXPECT_EQ(displayValue(F::rawSDKPayloads, clip), "a, b");
    EXPECT_EQ(displayValue(F::rawSDKStatus, clip), "Metadata extracted");
    clip.metadataSources = {MetadataSource::ffprobe, MetadataSource::redR3D, MetadataSource::rawSDK};
    EXPECT_EQ(displayValue(F::rawSDKProvider, clip), "RED R3D, RAW SDK");

    EXPECT_EQ(displayValue(F::audioTracks, clip), "");
    EXPECT_EQ(displayValue(F::audioChannels, clip), "Unknown");
    AudioTrackMetadata a1, a2;
    a1.trackIndex = 1;
    a2.trackIndex = 2;
    clip.audioTracks = {a1, a2};
    EXPECT_EQ(displayValue(F::audioTracks, clip),
              "A1: " + a1.displaySummary() + "; A2: " + a2.displaySummary());

    clip.warnings = {"RAW SDK unavailable", "low light"};
    clip.colorInfo.colorWarnings = {"third"};
    EXPECT_EQ(displayValue(F::rawSDKWarnings, clip), "RAW SDK unavailable");
    EXPECT_EQ(displayValue(F::warnings, clip), "RAW SDK unavailable; low light; third");
    clip.sidecars = {"/a/b/C001.xml", "/a/C001.srt"};
    EXPECT_EQ(displayValue(F::rawSidecars, clip), "C001.xml, C001.srt");
    EXPECT_EQ(displayValue(F::colorSource, clip), "Unknown");
    EXPECT_EQ(displayValue(F::colorConversion, clip), "None");
    EXPECT_EQ(displayValue(F::fileCreated, clip), "Unknown");
    clip.status = ClipStatus::partiallyReadable;
    EXPECT_EQ(displayValue(F::fileStatus, clip), "partiallyReadable");
}

TEST(MetadataVisibilitySettings, DefaultsAndSwitching) {
    auto v = MetadataVisibilitySettings::defaults();
    int shownInReports = 0;
    for (F f : allMetadataDisplayFields()) {
        EXPECT_TRUE(v.isVisible(f, T::detailSidebar));
        EXPECT_TRUE(v.isVisible(f, T::dataReports));
        shownInReports += v.isVisible(f, T::visualReports);
    }
    EXPECT_EQ(shownInReports, 31);
    EXPECT_FALSE(v.isVisible(F::warnings, T::visualReports));
    EXPECT_TRUE(v.isVisible(F::colorProfile, T::visualReports));

    v.setVisible(true, F::warnings, T::visualReports);
    EXPECT_EQ(v.hiddenFieldIDsByTarget["visualReports"].size(), 28u);

    MetadataVisibilitySettings empty;
    for (F f : allMetadataDisplayFields())
        EXPECT_TRUE(empty.isVisible(f, T::visualReports));
    EXPECT_NE(empty, MetadataVisibilitySettings::defaults());
    empty.setVisible(true, F::fileName, T::detailSidebar);
    EXPECT_EQ(empty.hiddenFieldIDsByTarget.size(), 1u) << "showing creates the entry";
    empty.setVisible(false, F::fileName, T::detailSidebar);
    empty.setVisible(false, F::fileName, T::detailSidebar);
    EXPECT_EQ(empty.hiddenFieldIDsByTarget["detailSidebar"], std::set<std::string>{"fileName"});

    EXPECT_EQ(metadataDisplayTargetFromRaw("DetailSidebar"), std::nullopt);
    EXPECT_EQ(title(T::visualReports), "HTML/PDF");
}

TEST(MetadataVisibilitySettings, JsonKeepsUnknownIdsAndEmptySets) {
    const auto read = MetadataVisibilitySettings::fromJson(nlohmann::json::parse(
        R"({"hiddenFieldIDsByTarget":{"detailSidebar":["noSuchField","fileName","fileName"],"DetailSidebar":[]}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hiddenFieldIDsByTarget.at("detailSidebar"),
              (std::set<std::string>{"fileName", "noSuchField"}));
    EXPECT_TRUE(read->isVisible(F::fileName, T::visualReports)) << "a missing target shows everything";
    auto changed = *read;
    changed.setVisible(true, F::fileName, T::detailSidebar);
    const auto back = MetadataVisibilitySettings::fromJson(toJson(changed));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, changed);
    EXPECT_EQ(back->hiddenFieldIDsByTarget.at("detailSidebar"), std::set<std::string>{"noSuchField"});
    EXPECT_TRUE(toJson(changed)["hiddenFieldIDsByTarget"]["DetailSidebar"].is_array());

    for (const char* bad :
         {R"({})", R"({"hiddenFieldIDsByTarget":[]})", R"({"hiddenFieldIDsByTarget":{"a":[1]}})"})
        EXPECT_FALSE(MetadataVisibilitySettings::fromJson(nlohmann::json::parse(bad))) << bad;
}
