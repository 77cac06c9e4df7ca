// The flat metadata store's lookups and the interpreter context built from a clip.
#include "Services/NormalizedMetadata.h"
#include "Services/MetadataContext.h"

#include <gtest/gtest.h>

using namespace kb;

TEST(NormalizedMetadata, KeyNormalisation) {
    EXPECT_EQ(NormalizedMetadata::normalizeKey("Acquisition Record Group Item Name"),
              "acquisitionrecordgroupitemname");
    EXPECT_EQ(NormalizedMetadata::normalizeKey("Ltc Change Table Tc Fps"), "ltcchangetabletcfps");
    EXPECT_EQ(NormalizedMetadata::normalizeKey("TimeCode_FirstFrame/String3"), "timecodefirstframestring3");
    EXPECT_EQ(NormalizedMetadata::normalizeKey("Caméra-Modèle"), "caméramodèle");
    // A letter with a combining accent stays one whole character.
    EXPECT_EQ(NormalizedMetadata::normalizeKey("E\xCC\x81-x"), "e\xCC\x81x");
}

TEST(NormalizedMetadata, ExactThenEndingLookups) {
    NormalizedMetadata m{{"capturegammaequation", "s-log3"}, {"cameragammasetting", "other"}};
    EXPECT_EQ(m.value({"Gamma", "Capture Gamma Equation"}), "s-log3");

    NormalizedMetadata device{{"devicemodelname", "X"}};
    EXPECT_EQ(device.value({"Model", "Device Model Name"}), "X");
    EXPECT_EQ(device.value({"Device_Model_Name"}), "X");
    EXPECT_EQ(device.value({"DEVICE-MODEL-NAME"}), "X");
    // Only key endings count after the exact pass: "model" sits inside devicemodelname, not at its end.
    EXPECT_EQ(device.value({"Model"}), std::nullopt);

    NormalizedMetadata grouped{
        {"mainimageheight", "1080"}, {"mainmodel", "ILME-FX3"}, {"mainisospeed", "800"}};
    EXPECT_EQ(grouped.value({"ISO", "Exposure Index", "EI"}), std::nullopt);
    EXPECT_EQ(grouped.value({"Model"}), "ILME-FX3");

    NormalizedMetadata emptyValues{{"model", ""}, {"makernotemodel", ""}};
    EXPECT_EQ(emptyValues.value({"Model"}), std::nullopt);
    NormalizedMetadata blank{{"tint", "  "}};
    EXPECT_EQ(blank.value({"Tint"}), "  ");
    EXPECT_EQ(NormalizedMetadata{}.value({"Anything"}), std::nullopt);
    EXPECT_TRUE(NormalizedMetadata{}.values("x").empty());
}

TEST(NormalizedMetadata, ValuesContainingAFragment) {
    NormalizedMetadata m{{"timecode", "01:00:00:00"}, {"timecodefps", ""}, {"starttc", "x"}};
    EXPECT_EQ(m.values("Timecode"), (std::vector<std::string>{"01:00:00:00", ""}));
}

TEST(MetadataContext, BuiltFromTheClip) {
    ClipMetadata clip;
    clip.path = "/cards/A001.MOV";
    clip.codec = "apch";
    clip.camera.manufacturer = "ZORV";
    clip.camera.model = "CORVEN";
    clip.rawMetadata.ffprobeJSON = "{}";
    MetadataContext c(clip, NormalizedMetadata{{"a", "b"}}, {"/cards/A001.xml"});
    EXPECT_EQ(c.filePath, "/cards/A001.MOV");
    EXPECT_EQ(c.detectedMake, "ZORV");
    EXPECT_EQ(c.detectedModel, "CORVEN");
    EXPECT_EQ(c.containerType, "mov");
    EXPECT_EQ(c.ffprobeJSON, "{}");
    EXPECT_FALSE(c.exifToolJSON);
    EXPECT_EQ(c.sidecarFiles.size(), 1u);
    clip.camera.deviceModelName = "CORVEN 47";
    clip.path = "/cards/noext";
    MetadataContext d(clip, {}, {});
    EXPECT_EQ(d.detectedModel, "CORVEN 47");
    EXPECT_EQ(d.containerType, "");
}
