// The flat metadata store's lookups and the interpreter context built from a clip.
#include "Services/Tools/NormalizedMetadata.h"
#include "Services/Interpreters/MetadataContext.h"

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
    // ASCII keys take a short way: the same answer as the character-cluster rules give (a trailing
    // "é" sends the text the long way and stays a cluster of its own).
    std::string ascii;
    for (int c = 0; c < 128; ++c)
        ascii += static_cast<char>(c);
    ascii += "\r\nX-9_y";
    EXPECT_EQ(NormalizedMetadata::normalizeKey(ascii) + "\xC3\xA9",
              NormalizedMetadata::normalizeKey(ascii + "\xC3\xA9"));
    EXPECT_EQ(NormalizedMetadata::normalizeKey(ascii),
              "0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzx9y");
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

TEST(NormalizedMetadata, ExifToolDocumentGroupsAndColourProfiles) {
    // -G3 keys as the pipeline stores them; the lens, device and maker-note models stand first.
    NormalizedMetadata grouped{{"mainlensmodel", "RF24-70mm"}, {"maindevicemodel", ""},
                               {"mainkodakmodel", "K"},        {"doc1model", "Embedded"},
                               {"mainmodel", "Canon EOS R5"},  {"doc2serialnumber", "S2"}};
    EXPECT_EQ(grouped.value({"Model"}), "Canon EOS R5");
    EXPECT_EQ(grouped.value({"Serial Number"}), "S2");
    // Without the camera's own tag, an empty field no longer ends the search.
    NormalizedMetadata noModel{{"maindevicemodel", ""}, {"mainlensmodel", "RF24-70mm"}};
    EXPECT_EQ(noModel.value({"Model"}), "RF24-70mm");

    // An ICC profile's device fields never answer, in the document that holds the profile.
    const std::vector<NormalizedMetadata::Entry> profile{{"mainprofilefilesignature", "acsp"},
                                                         {"maindevicemanufacturer", "Hewlett-Packard"},
                                                         {"maindevicemodel", "sRGB"},
                                                         {"mainprofiledescription", "sRGB IEC61966-2.1"}};
    auto withCamera = profile;
    withCamera.insert(withCamera.end(), {{"mainmake", "Canon"}, {"mainmodel", "Canon EOS R5"}});
    NormalizedMetadata still(withCamera);
    EXPECT_EQ(still.value({"Device Manufacturer", "Camera Manufacturer", "Make"}), "Canon");
    EXPECT_EQ(still.value({"Device Model Name", "Model"}), "Canon EOS R5");
    EXPECT_EQ(NormalizedMetadata(profile).value({"Device Manufacturer", "Model", "Profile Description"}),
              std::nullopt);
    // Sony's XML names the camera maker DeviceManufacturer too; without a profile header it counts.
    NormalizedMetadata sony{{"maindevicemanufacturer", "Sony"}, {"doc1profilefilesignature", "acsp"}};
    EXPECT_EQ(sony.value({"Device Manufacturer"}), "Sony");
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
