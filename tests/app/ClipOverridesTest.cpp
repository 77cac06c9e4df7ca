// Colour profile, desqueeze and LUT overrides on clip records, their status texts and the typed factor.
#include "Stores/ClipOverrides.h"

#include "Services/Pipeline/ColorMetadataDetector.h"

#include <gtest/gtest.h>

using namespace kb;
namespace co = kb::ClipOverrides;

namespace {

// Applies clip overrides to single records and checks what they leave behind. Each override call
// returns a function that edits a ClipMetadata in place, so the tests build a record with clip(),
// run one or more of those functions over it in sequence and compare its fields. Profile and LUT
// overrides both write the applied conversion label, which makes their order matter. Status texts
// and the typed desqueeze factor need no record and are checked as plain input and output.
ClipMetadata clip(ClipStatus status = ClipStatus::readable) {
    ClipMetadata c;
    c.id = Uuid::random();
    c.status = status;
    return c;
}

} // namespace

TEST(ClipOverrides, ColorProfileKeepsOneManualWarningAndDowngradesReadable) {
    ClipMetadata c = clip();
    // The old manual warning sits between two unrelated ones, which shows that just that entry is
    // dropped and the new one goes to the end.
    c.warnings = {"Audio missing", "Color profile manually set: Rec.709", "Timecode odd"};
    co::colorProfile(ColorProfilePreset::rec709, "Auto")(c);
    co::colorProfile(ColorProfilePreset::sonySLog3SGamut3Cine, "Auto")(c);
    EXPECT_EQ(c.warnings,
              (std::vector<std::string>{"Audio missing", "Timecode odd",
                                        "Color profile manually set: Sony S-Gamut3.Cine / S-Log3"}));
    EXPECT_EQ(c.status, ClipStatus::partiallyReadable);
    // The label depends on the conversion setting as well as the preset, so it is filled in before
    // the whole struct is compared.
    ClipColorInfo expected = colorInfo(ColorProfilePreset::sonySLog3SGamut3Cine);
    expected.appliedConversion = ColorMetadataDetector::conversionLabel(expected, "Auto");
    EXPECT_EQ(c.colorInfo, expected);

    // The downgrade to partiallyReadable must not touch these states, or a cancelled or pending
    // clip would look as if it had been read.
    for (ClipStatus kept : {ClipStatus::unsupportedFormat, ClipStatus::cancelled, ClipStatus::pending}) {
        ClipMetadata other = clip(kept);
        co::colorProfile(ColorProfilePreset::rec709, "Auto")(other);
        EXPECT_EQ(other.status, kept);
    }
}

TEST(ClipOverrides, LutLabelAndColourProfileReplaceEachOther) {
    ClipMetadata c = clip();
    c.colorInfo = colorInfo(ColorProfilePreset::sonySLog3SGamut3Cine);
    const LUTMenuItem item{"Show", "/luts/Show.cube"};
    co::lut(item, "Auto")(c);
    EXPECT_EQ(c.lutPath, "/luts/Show.cube");
    EXPECT_EQ(c.lutName, "Show");
    EXPECT_EQ(c.colorInfo.appliedConversion, "LUT: Show");

    // A new profile replaces the label "LUT: Show" but leaves the LUT name on the record.
    co::colorProfile(ColorProfilePreset::sonySLog3SGamut3Cine, "RAW to Rec.709")(c);
    EXPECT_EQ(c.colorInfo.appliedConversion, "RAW/Log to Rec.709");
    EXPECT_EQ(c.lutName, "Show");

    co::lut(item, "Auto")(c);
    // Removing the LUT works the label out again from the setting: "None" gives no label, "RAW to
    // Rec.709" gives one for this S-Log3 clip.
    co::lut(std::nullopt, "None")(c);
    EXPECT_FALSE(c.lutPath);
    EXPECT_FALSE(c.lutName);
    EXPECT_FALSE(c.colorInfo.appliedConversion);
    co::lut(std::nullopt, "RAW to Rec.709")(c);
    EXPECT_EQ(c.colorInfo.appliedConversion, "RAW/Log to Rec.709");
}

TEST(ClipOverrides, StatusTexts) {
    EXPECT_EQ(co::colorProfileStatus(1), "Updated color profile for 1 clip");
    EXPECT_EQ(co::colorProfileStatus(0), "Updated color profile for 0 clips");
    EXPECT_EQ(co::desqueezeStatus(std::nullopt, 2), "Updated desqueeze to None for 2 clips");
    EXPECT_EQ(co::desqueezeStatus(2.0, 1), "Updated desqueeze to 2x for 1 clip");
    EXPECT_EQ(co::desqueezeStatus(1.333, 1), "Updated desqueeze to 1.33x for 1 clip");
    EXPECT_EQ(co::lutStatus(LUTMenuItem{"Show", "/l/Show.cube"}), "Applied LUT Show");
    EXPECT_EQ(co::lutStatus(std::nullopt), "Reset LUT override");
}

TEST(ClipOverrides, CustomDesqueezeText) {
    const struct {
        const char* text;
        std::optional<double> factor;
    } cases[] = {
        {"1,25", 1.25}, {"1.333", 1.333}, {"2", 2.0},    {"+1.5", 1.5}, {".5", 0.5},   {"1e1", 10.0},
        {"0", {}},      {"-1.3", {}},     {"", {}},      {" 1.3", {}},  {"1.3 ", {}},  {"1.3x", {}},
        {"inf", {}},    {"nan", {}},      {"0x1p1", {}}, {"1e999", {}}, {"1,2,3", {}}, {"1e-999", {}},
    };
    // The whole text must be one positive, finite decimal number. One comma counts as the decimal
    // point, so "1,25" gives 1.25 while "1,2,3" gives nothing. Spaces are not trimmed, and both
    // overflow (1e999) and underflow to zero (1e-999) are refused.
    for (const auto& c : cases)
        EXPECT_EQ(co::parseCustomDesqueeze(QString::fromUtf8(c.text)), c.factor) << c.text;
}
