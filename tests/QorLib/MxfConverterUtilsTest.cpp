// MXF value conversions: every label map row both ways, colour-space pairs, label, UMID and data texts,
// UTF-16, rationals, versions, timestamps and the small codes, with their exact failure messages.
#include "Metadata/Converter/MxfConverterUtils.h"
#include "ErrorCapture.h"

#include "Result.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace QorLib;
using Processing::Primaries;
using Processing::TransferCurve;
using Processing::WhitePoint;

namespace {

using Testing::errorMessage;

// "06.0e.2b.34..." as written in label registers, to the 16 bytes.
std::array<std::uint8_t, 16> ul(const std::string& dotted) {
    // Each octet takes three characters, two digits and a separator, so octet i starts at i * 3:
    // octet 7 is read from offset 21 and the last one from offset 45. The separator itself is not
    // looked at. Text that is too short, or that has no hex digit where one is due, ends in a
    // standard exception from substr or stoul.
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoul(dotted.substr(i * 3, 2), nullptr, 16));
    return bytes;
}

// A key without a name has a null item_name, and building a std::string from null is undefined.
// Such a key reads as empty text here, which is what the rows with an empty name expect.
std::string itemName(const zorvmxf_match_key_t* key) {
    return key->item_name ? key->item_name : "";
}

} // namespace

// The rows stand in the same order as the two library maps, because names are compared by position
// while values are looked up by label. Reordering a map therefore fails here even when every
// lookup still works.
TEST(MxfConverterUtilsTest, ColourPrimariesAndWhitePointRows) {
    struct Row {
        const char* ul;
        const char* name; // empty for the legacy label
        Primaries primaries;
        // One primaries label carries both values, so each row is checked against two maps. P3
        // shows why the white point is needed: D65, D60 and DCI each have a label of their own.
        WhitePoint whitePoint;
    };
    const std::vector<Row> rows{
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.03.01.00.00", "ZORV Wide Gamut 3 and D65 White",
         Primaries::GMX3, WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.0d.0e.17.04.01.03.01.03.01", "", Primaries::GMX3, WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.03.02.00.00", "ZORV Wide Gamut 4 and D65 White",
         Primaries::GMX4, WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.06.04.01.01.01.03.03.00.00", "ITU-R BT.709 Color Primaries", Primaries::Rec709,
         WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.03.04.00.00", "ITU-R BT.2020 Color Primaries",
         Primaries::Rec2020, WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.03.06.00.00", "P3D65 Color Primaries", Primaries::P3,
         WhitePoint::D65},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.03.09.00.00", "P3D60 Color Primaries", Primaries::P3,
         WhitePoint::D60},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.03.0a.00.00", "P3DCI Color Primaries", Primaries::P3,
         WhitePoint::DCI},
    };
    // These sizes are asserted, not just expected, because the loop indexes both maps with the row
    // number. They also make a row added to a map fail until it is listed here as well.
    ASSERT_EQ(colorPrimariesMap().size(), rows.size());
    ASSERT_EQ(whitePointMap().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The label goes into the failure text, so a mismatch inside the loop can be traced to its
        // row.
        SCOPED_TRACE(rows[i].ul);
        // The lookup sees only the sixteen bytes, so it finds the value wherever the row stands in
        // the map. The name checks below are the ones that depend on position i.
        EXPECT_EQ(toColorPrimaries(ul(rows[i].ul)), rows[i].primaries);
        EXPECT_EQ(toWhitePoint(ul(rows[i].ul)), rows[i].whitePoint);
        EXPECT_EQ(itemName(colorPrimariesMap()[i].first), rows[i].name);
        EXPECT_EQ(itemName(whitePointMap()[i].first), rows[i].name);
    }
}

TEST(MxfConverterUtilsTest, TransferCurveRows) {
    const std::vector<std::tuple<const char*, const char*, TransferCurve>> rows{
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.04.01.00.00", "ZORV Kurv3", TransferCurve::Kurv3},
        {"06.0e.2b.34.04.01.01.0d.0e.17.04.01.03.01.02.01", "", TransferCurve::Kurv3},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.04.02.00.00", "ZORV Kurv4", TransferCurve::Kurv4},
        {"06.0e.2b.34.04.01.01.01.04.01.01.01.01.02.00.00", "ITU-R BT.709 Transfer Characteristic",
         TransferCurve::BT1886},
        {"06.0e.2b.34.04.01.01.0e.04.01.01.01.01.09.00.00", "ITU-R BT.2020 Transfer Characteristic",
         TransferCurve::BT1886},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0b.00.00", "Hybrid Log-Gamma OETF Transfer Characteristic",
         TransferCurve::HLG},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0a.00.00", "SMPTE ST 2084 Transfer Characteristic",
         TransferCurve::PQ},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0c.00.00", "Gamma 2.6 Transfer Characteristic",
         TransferCurve::DCI},
    };
    // Equal sizes keep transferCurveMap()[i] in range below and show that no map row goes
    // unlisted.
    ASSERT_EQ(transferCurveMap().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [text, name, curve] = rows[i];
        SCOPED_TRACE(text);
        EXPECT_EQ(toTransferCurve(ul(text)), curve);
        // Comparing by position also reaches the legacy label, whose key has no name and so has to
        // match the empty text in its row.
        EXPECT_EQ(itemName(transferCurveMap()[i].first), name);
    }
}

// Maps that are read both ways: label to value, value to the first label holding it.
TEST(MxfConverterUtilsTest, ReversibleLabelMapRows) {
    using Id = Processing::ColorimetricDataSetIdentifier;
    using Cfa = Sensor::ColorFilterArrayLayout;
    // Each identifier appears in one row only, so the way back from value to label has a single
    // right answer. The FSND variants are separate identifiers with separate labels, not a flag on
    // the plain ones.
    const std::vector<std::tuple<const char*, const char*, Id>> datasets{
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.01.00.00", "Colorimetric Data Set S3RevB", Id::S3RevB},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.02.00.00", "Colorimetric Data Set S3RevB-FSND",
         Id::S3RevBFsnd},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.03.00.00", "Colorimetric Data Set S3RevC", Id::S3RevC},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.04.00.00", "Colorimetric Data Set S3RevC-FSND",
         Id::S3RevCFsnd},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.05.00.00", "Colorimetric Data Set S2Z", Id::S2Z},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.06.00.00", "Colorimetric Data Set S2Z-FSND", Id::S2ZFsnd},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.07.00.00", "Colorimetric Data Set S3Z", Id::S3Z},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.08.00.00", "Colorimetric Data Set S4", Id::S4RevA},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.09.00.00", "Colorimetric Data Set S4-FSND", Id::S4RevAFsnd},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.02.02.0a.00.00", "Colorimetric Data Set Camera Specific",
         Id::CameraSpecific},
    };
    // Both directions below search by label or by value, never by position, so the order of these
    // rows is free. The size check is what catches a map row that is missing from the list.
    ASSERT_EQ(colorimetricDataSetMap().size(), datasets.size());
    for (const auto& [text, name, value] : datasets) {
        SCOPED_TRACE(text);
        EXPECT_EQ(toColorimetricDataset(ul(text)), value);
        // The way back returns a pointer to a library key, which is compared through its name.
        // Since the names in this list differ, a wrong row cannot pass.
        EXPECT_EQ(itemName(toColorimetricDatasetUl(value)), name);
    }
    // The name spells the filter order out and the enumerator abbreviates it: "Green, Red, Blue,
    // Green" is Grbg. The four orders differ only in the position of the letters, so a swapped
    // pair would be easy to miss without the full list.
    const std::vector<std::tuple<const char*, const char*, Cfa>> layouts{
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.01.01.01.00.00", "CFA Order Green, Red, Blue, Green", Cfa::Grbg},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.01.01.02.00.00", "CFA Order Green, Blue, Red, Green", Cfa::Gbrg},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.01.01.03.00.00", "CFA Order Blue, Green, Green, Red", Cfa::Bggr},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.01.01.04.00.00", "CFA Order Red, Green, Green, Blue", Cfa::Rggb},
        {"06.0e.2b.34.04.01.01.0d.0e.17.01.01.01.05.00.00", "CFA Order None", Cfa::None},
    };
    // None is a row like the others, with its own label, so it counts towards the five and is not
    // treated as a failed lookup.
    ASSERT_EQ(colorFilterArrayLayoutMap().size(), layouts.size());
    for (const auto& [text, name, value] : layouts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(toColorFilterArrayLayout(ul(text)), value);
        EXPECT_EQ(itemName(toColorFilterArrayLayoutUl(value)), name);
    }
    // The BT.2020 row is the non-constant luminance form, and the enumerator says so as well.
    const std::vector<std::tuple<const char*, const char*, Mxf::CodingEquations>> equations{
        {"06.0e.2b.34.04.01.01.01.04.01.01.01.02.02.00.00", "ITU-R BT.709 Coding Equations",
         Mxf::CodingEquations::ItuRBt709},
        {"06.0e.2b.34.04.01.01.0d.04.01.01.01.02.06.00.00",
         "ITU-R BT.2020 Non-Constant Luminance Coding Equations",
         Mxf::CodingEquations::ItuRBt2020NonConstantLuminance},
    };
    // With two rows, a lookup that always gave the first one would still be caught by the second.
    ASSERT_EQ(codingEquationsMap().size(), equations.size());
    for (const auto& [text, name, value] : equations) {
        SCOPED_TRACE(text);
        EXPECT_EQ(toCodingEquations(ul(text)), value);
        EXPECT_EQ(itemName(toCodingEquationsUl(value)), name);
    }
}

// Four labels share ZorvrawUncompressed and three share ZorvrawHde, so the codec alone cannot lead
// back to one raw label. The optional coding settles which one is meant, while each other codec
// here has exactly one label.
TEST(MxfConverterUtilsTest, VideoCodecAndRawCodingRows) {
    using Codec = Clip::VideoCodec;
    using Coding = Clip::ZorvrawPictureEssenceCoding;
    struct Row {
        const char* ul;
        const char* name;
        Codec codec;
        // The value is passed on to the way back as it stands, so an empty one also shows that the
        // other codecs need no coding.
        std::optional<Coding> coding; // for the raw labels, else empty
    };
    const std::vector<Row> rows{
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.01.00",
         "ProRes Picture Coding 422 Proxy",
         Codec::ProRes422Proxy,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.02.00",
         "ProRes Picture Coding 422 LT",
         Codec::ProRes422LT,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.03.00",
         "ProRes Picture Coding 422",
         Codec::ProRes422,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.04.00",
         "ProRes Picture Coding 422 HQ",
         Codec::ProRes422HQ,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.05.00",
         "ProRes Picture Coding 4444",
         Codec::ProRes4444,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.06.00",
         "ProRes Picture Coding 4444 XQ",
         Codec::ProRes4444XQ,
         {}},
        {"06.0e.2b.34.04.01.01.0d.0f.01.02.02.01.01.01.00", "ZORVRAW Picture Essence Coding",
         Codec::ZorvrawUncompressed, Coding::Uncompressed},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.01.01", "ZORVRAW Essence 12-bit Coding",
         Codec::ZorvrawUncompressed, Coding::Coding12bit},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.01.02", "ZORVRAW Essence 12-bit Reverse Coding",
         Codec::ZorvrawUncompressed, Coding::Coding12bitReverse},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.01.03", "ZORVRAW Essence 13-bit Coding",
         Codec::ZorvrawUncompressed, Coding::Coding13bit},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.02.03",
         "ZORVRAW Essence 12-bit Reverse High Density Coding", Codec::ZorvrawHde,
         Coding::Coding12bitReverseHde},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.02.01", "ZORVRAW Essence 12-bit High Density Coding",
         Codec::ZorvrawHde, Coding::Coding12bitHde},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.01.02.01.02.02", "ZORVRAW Essence 13-bit High Density Coding",
         Codec::ZorvrawHde, Coding::Coding13bitHde},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.0a.01.01",
         "ZORVCORE CBE Standard Profile",
         Codec::ZorvcoreCbeStandard,
         {}},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.0a.02.01",
         "ZORVCORE VBE Standard Profile",
         Codec::ZorvcoreVbeStandard,
         {}},
    };
    ASSERT_EQ(videoCodecMap().size(), rows.size());
    // Seven is the number of rows above that hold a coding: four uncompressed and three high
    // density. The other eight, six ProRes and two ZORVCORE, belong to the codec map only.
    ASSERT_EQ(zorvrawPictureEssenceCodingMap().size(), 7u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.ul);
        EXPECT_EQ(itemName(videoCodecMap()[i].first), row.name);
        // Several raw labels fold into one codec here, which loses the bit depth and the reverse
        // order. The separate coding lookup further down gets those back from the same label.
        EXPECT_EQ(toVideoCodecEnum(ul(row.ul)), row.codec);
        // Codec and coding together have to lead back to the very label the row began with. For
        // example, ZorvrawHde with Coding13bitHde gives "ZORVRAW Essence 13-bit High Density
        // Coding".
        EXPECT_EQ(itemName(toPictureEssenceCodingUl(row.codec, row.coding)), row.name);
        // Rows without a coding are skipped, because dereferencing an empty optional is undefined
        // and their labels are not expected in the raw map.
        if (row.coding) {
            EXPECT_EQ(toZorvrawPictureEssenceCodingEnum(ul(row.ul)), *row.coding);
        }
    }
    // The raw coding decides alone, even against the codec; other codecs ignore it.
    EXPECT_EQ(itemName(toPictureEssenceCodingUl(Codec::ZorvrawUncompressed, Coding::Coding12bitHde)),
              "ZORVRAW Essence 12-bit High Density Coding");
    // A coding left over from a raw clip must not turn a ProRes label into a raw one.
    EXPECT_EQ(itemName(toPictureEssenceCodingUl(Codec::ProRes422Proxy, Coding::Coding13bit)),
              "ProRes Picture Coding 422 Proxy");
    // ZorvrawHde stands for three labels, so without a coding there is no single answer. The call
    // reports NOT_FOUND and does not pick one of them.
    EXPECT_EQ(
        errorMessage([] { toPictureEssenceCodingUl(Codec::ZorvrawHde, std::nullopt); }, ErrorCode::NOT_FOUND),
        "For ZORVRAW ZORVRAWPictureEssenceCoding must be set");
}

// One label that misses every map serves all the lookups, so the messages differ only in the name
// of the value that was asked for.
TEST(MxfConverterUtilsTest, LabelLookupsCompareAllSixteenBytes) {
    // The BT.709 primaries label with another version byte (7) is not the table's label.
    auto label = ul("06.0e.2b.34.04.01.01.06.04.01.01.01.03.03.00.00");
    // Index 7 is the eighth byte. It goes from 0x06 to 0x0d and the other fifteen stay equal to
    // the BT.709 row, so a comparison that skipped this byte would return Rec709 and throw
    // nothing.
    label[7] = 0x0d;
    // The message prints the label in four groups of four bytes, and the changed byte shows as the
    // 0d that ends the second group.
    EXPECT_EQ(
        errorMessage([&] { toColorPrimaries(label); }),
        "Error converting a universal label: invalid Universal Label 060e2b34.0401010d.04010101.03030000 for "
        "ColorPrimaries");
    // The calls return different types, and std::function<void()> drops the results so that they
    // fit in one list. They hold the label by reference, so it must stay alive and unchanged until
    // the loop has run them.
    const std::vector<std::pair<std::function<void()>, std::string>> misses{
        {[&] { toWhitePoint(label); }, "WhitePoint"},
        {[&] { toTransferCurve(label); }, "TransferCurve"},
        {[&] { toCodingEquations(label); }, "CodingEquations"},
        {[&] { toColorimetricDataset(label); }, "ColorimetricDataSet"},
        {[&] { toColorFilterArrayLayout(label); }, "ColorFilterArrayLayout"},
        {[&] { toVideoCodecEnum(label); }, "VideoCodec"},
        {[&] { toZorvrawPictureEssenceCodingEnum(label); }, "ZORVRAWPictureEssenceCoding"},
    };
    // The name is the last part of the message, so one fixed prefix serves every map and only the
    // end is taken from the list.
    for (const auto& [call, name] : misses)
        EXPECT_EQ(errorMessage(call), "Error converting a universal label: invalid Universal Label "
                                      "060e2b34.0401010d.04010101.03030000 for " +
                                          name);
    // The cast gives a value that no row holds, so the search by value runs to the end without a
    // match. There is no label to print in this direction, and the message names only the type.
    EXPECT_EQ(errorMessage([] { toCodingEquationsUl(static_cast<Mxf::CodingEquations>(9)); }),
              "Error converting a universal label: invalid enum value for CodingEquations");
    // The map type and the lookup are generic in the value, so text works as well as an
    // enumerator. The map holds the address of a key and not a copy of it; the key used here is a
    // library constant and outlives the map.
    const UlMap<std::string_view> named{{&zorvmxf_key_zorv_kurv4, "curve four"}};
    EXPECT_EQ(ulToMetadataEnum(named, ul("06.0e.2b.34.04.01.01.0d.0e.17.01.02.04.02.00.00"), "Named"),
              "curve four");
}

// Going out takes three values and gives two labels, because the white point has no label of its
// own and travels inside the primaries label. Coming back therefore reads the primaries label
// twice.
TEST(MxfConverterUtilsTest, ColourSpaceCombinationsGoOutAndComeBack) {
    struct Row {
        Primaries p;
        WhitePoint w;
        TransferCurve t;
        const char* primariesName;
        const char* transferName;
    };
    // The transfer label depends on more than the curve: BT1886 becomes the BT.709 characteristic
    // with Rec709 and the BT.2020 one with Rec2020. Choosing it from the curve alone would give
    // one of these rows the wrong name.
    const std::vector<Row> rows{
        {Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886, "ITU-R BT.709 Color Primaries",
         "ITU-R BT.709 Transfer Characteristic"},
        {Primaries::P3, WhitePoint::D60, TransferCurve::DCI, "P3D60 Color Primaries",
         "Gamma 2.6 Transfer Characteristic"},
        {Primaries::P3, WhitePoint::D65, TransferCurve::DCI, "P3D65 Color Primaries",
         "Gamma 2.6 Transfer Characteristic"},
        {Primaries::P3, WhitePoint::D65, TransferCurve::PQ, "P3D65 Color Primaries",
         "SMPTE ST 2084 Transfer Characteristic"},
        {Primaries::P3, WhitePoint::DCI, TransferCurve::DCI, "P3DCI Color Primaries",
         "Gamma 2.6 Transfer Characteristic"},
        {Primaries::Rec2020, WhitePoint::D65, TransferCurve::BT1886, "ITU-R BT.2020 Color Primaries",
         "ITU-R BT.2020 Transfer Characteristic"},
        {Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG, "ITU-R BT.2020 Color Primaries",
         "Hybrid Log-Gamma OETF Transfer Characteristic"},
        {Primaries::Rec2020, WhitePoint::D65, TransferCurve::PQ, "ITU-R BT.2020 Color Primaries",
         "SMPTE ST 2084 Transfer Characteristic"},
        {Primaries::GMX3, WhitePoint::D65, TransferCurve::Kurv3, "ZORV Wide Gamut 3 and D65 White",
         "ZORV Kurv3"},
        {Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4, "ZORV Wide Gamut 4 and D65 White",
         "ZORV Kurv4"},
    };
    for (const Row& row : rows) {
        // Several rows share a primaries name, for example the three Rec2020 ones, so the trace
        // narrows a failure down to a group and the transfer name in the message tells the rest.
        SCOPED_TRACE(row.primariesName);
        const MxfColorSpace space = toMxfColorSpace(row.p, row.w, row.t);
        EXPECT_EQ(itemName(&space.colorPrimaries), row.primariesName);
        EXPECT_EQ(itemName(&space.transferCharacteristic), row.transferName);
        // The labels just produced are fed to the lookups, so the combination function and the
        // label maps have to agree with each other and not only with the names.
        EXPECT_EQ(toColorPrimaries(space.colorPrimaries.ul), row.p);
        EXPECT_EQ(toWhitePoint(space.colorPrimaries.ul), row.w);
        EXPECT_EQ(toTransferCurve(space.transferCharacteristic.ul), row.t);
    }
    // A combination counts as a whole, and known parts are not enough. Rec709 with BT1886 is
    // refused once the white point is D60, and GMX3 with D65 is refused once the curve is Linear.
    // Unset values get the same refusal and no default.
    for (const auto& [p, w, t] : std::vector<std::tuple<Primaries, WhitePoint, TransferCurve>>{
             {Primaries::Rec709, WhitePoint::D60, TransferCurve::BT1886},
             {Primaries::AP0, WhitePoint::D65, TransferCurve::Linear},
             {Primaries::GMX3, WhitePoint::D65, TransferCurve::Linear},
             {Primaries::Unset, WhitePoint::Unset, TransferCurve::Unset}})
        EXPECT_EQ(errorMessage([&] { toMxfColorSpace(p, w, t); }), "Unhandled colorspace combination");
}

TEST(MxfConverterUtilsTest, LabelAndUmidTexts) {
    // These sixteen bytes are the reference for both directions. They hold leading zeros, such as
    // 0x06 and 0x01, which a writer without padding would shorten.
    const std::vector<std::uint8_t> label{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d,
                                          0x0e, 0x17, 0x01, 0x02, 0x03, 0x01, 0x00, 0x00};
    EXPECT_EQ(toUlString(label), "060e2b34.0401010d.0e170102.03010000");
    EXPECT_EQ(toUl("060e2b34.0401010d.0e170102.03010000"), label);
    // Reading is more lenient than writing: capital digits and hyphens are accepted, while the
    // text produced above has small letters and dots.
    EXPECT_EQ(toUl("060E2B34-0401010D-0E170102-03010000"), label);
    std::array<std::uint8_t, 16> out{};
    // This overload fills an array owned by the caller. It starts as zeros, so the comparison with
    // the label shows that all the non-zero bytes were written.
    toUl("060e2b34.0401010d.0e170102.03010000", out);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), label.begin()));
    EXPECT_EQ(toUlString(out), "060e2b34.0401010d.0e170102.03010000");

    // A vector carries its size only at run time, so a wrong one has to be refused there. The
    // message gives both the size found and the size needed.
    EXPECT_EQ(errorMessage([] { toUlString(std::vector<std::uint8_t>(15)); }),
              "Error converting Universal Label to string: unexpected size of Universal Label vector (15 "
              "instead of "
              "16).");
    // A full label has 32 digits and 3 separators, 35 characters in all. One digit less is refused
    // by length, before any question of which digit is missing.
    EXPECT_EQ(errorMessage([] { toUl("060e2b34.0401010d.0e170102.0301000"); }),
              "Error converting Universal Label from string \"060e2b34.0401010d.0e170102.0301000\": "
              "unexpected size "
              "of Universal Label string (34 instead of 35).");
    EXPECT_EQ(
        errorMessage([] { toUl("060e2b34.0401010d.0e170102.030100000"); }),
        "Error converting Universal Label from string \"060e2b34.0401010d.0e170102.030100000\": unexpected "
        "size of Universal Label string (36 instead of 35).");
    // The length is right here, so the check on characters is the one that answers. It names the
    // first offending character and quotes the whole text.
    EXPECT_EQ(errorMessage([] { toUl("060e2b34.0401010d.0e17010g.03010000"); }),
              "Error converting Universal Label from string: invalid character g in "
              "060e2b34.0401010d.0e17010g.03010000");

    // Eight groups of eight digits with seven dots make 71 characters for 32 bytes.
    std::string umidText = "060a2b34.01010105.01010d20.13000000.00112233.44556677.8899aabb.ccddeeff";
    const auto umid = toUmid(umidText);
    ASSERT_EQ(umid.size(), 32u);
    // Byte 12 opens the fourth group, so this value shows that the dots are skipped and not
    // counted as bytes.
    EXPECT_EQ(umid[12], 0x13);
    EXPECT_EQ(umid[31], 0xff);
    // Dropping the first character leaves 70. Only the two counts are looked for, because the rest
    // of the message is not the point here.
    EXPECT_NE(errorMessage([&] { toUmid(umidText.substr(1)); }).find("(70 instead of 71)"),
              std::string::npos);
    std::array<std::uint8_t, 32> repaired{};
    toUmid(umidText, repaired);
    repaired[12] = 0;
    // The copy is taken after byte 12 has been cleared and then gets that one byte back. Comparing
    // whole arrays thus shows that the repair restores byte 12 and leaves the other 31 alone.
    auto expected = repaired;
    expected[12] = 0x13;
    repairUmid(repaired);
    EXPECT_EQ(repaired, expected);

    // Digits of either case give 0 to 15. Anything else gives -1, the dot separator included, so a
    // caller has to test the result before it shifts or stores it as a byte.
    EXPECT_EQ(hex2int('0'), 0);
    EXPECT_EQ(hex2int('F'), 15);
    EXPECT_EQ(hex2int('a'), 10);
    EXPECT_EQ(hex2int('g'), -1);
    EXPECT_EQ(hex2int('.'), -1);
}

TEST(MxfConverterUtilsTest, ChannelStatusDataTexts) {
    const std::vector<std::uint8_t> bytes{0x0a, 0xff};
    // Each byte gives two small hex digits, with one space between bytes and none at the end, so n
    // bytes take 3n - 1 characters. No bytes at all give the empty text and not a negative length.
    EXPECT_EQ(dataToString(bytes), "0a ff");
    EXPECT_EQ(dataToString({}), "");
    std::array<std::uint8_t, 2> back{};
    toData("0a ff", back);
    EXPECT_EQ(back, (std::array<std::uint8_t, 2>{0x0a, 0xff}));
    // Two bytes need five characters and this text has four, so the size is refused although its
    // digits are good. The array decides how much text is expected.
    EXPECT_EQ(errorMessage([&] { toData("0aff", back); }),
              "Error converting data string to data - data array size and string size do not match");
    // Five characters pass the size check, and the z is then refused as a digit. What the array
    // holds after such a failure is not checked, so do not rely on it.
    EXPECT_EQ(errorMessage([&] { toData("0a fz", back); }),
              "Error converting data from string: invalid character z in 0a fz");
    std::array<std::uint8_t, 24> status{};
    // The largest value is 23 * 11 = 253, which still fits in a byte. All 24 values differ, so two
    // bytes that changed places would show in the round trip.
    for (std::size_t i = 0; i < status.size(); ++i)
        status[i] = static_cast<std::uint8_t>(i * 11);
    const std::string text = fixedChannelStatusDataToString(status);
    // 24 bytes take 24 * 3 - 1 = 71 characters.
    EXPECT_EQ(text.size(), 71u);
    std::array<std::uint8_t, 24> round{};
    toFixedChannelStatusData(text, round);
    EXPECT_EQ(round, status);
}

TEST(MxfConverterUtilsTest, Utf16Texts) {
    zorvmxf_utf16_string_t empty{};
    // A structure of zeros has length 0 and has to read as empty text, as when a file leaves the
    // field out.
    EXPECT_EQ(utf16ToString(empty), "");
    EXPECT_EQ(utf16ToString(stringToUtf16("Sensor A")), "Sensor A");
    // 128 characters are the most that fit. The length field counts bytes, two for each character,
    // hence 256; the next call, with one character more, is refused and not cut short.
    const zorvmxf_utf16_string_t full = stringToUtf16(std::string(128, 'x'));
    EXPECT_EQ(full.length, 256u);
    EXPECT_EQ(utf16ToString(full), std::string(128, 'x'));
    EXPECT_EQ(errorMessage([] { stringToUtf16(std::string(129, 'x')); }),
              "Error converting utf16 string: zorvmxf_cstr_ascii_to_utf16() fails with: -12");
    // The last letter is two bytes above 0x7f, and the conversion takes ASCII only. The text is
    // refused as a whole, with no replacement character put in.
    EXPECT_EQ(errorMessage([] { stringToUtf16("caf\xc3\xa9"); }),
              "Error converting utf16 string: zorvmxf_cstr_ascii_to_utf16() fails with: -9");
    zorvmxf_utf16_string_t odd = stringToUtf16("ab");
    // Three bytes end in the middle of a two-byte unit, so there is no whole number of characters
    // to read.
    odd.length = 3;
    EXPECT_EQ(errorMessage([&] { utf16ToString(odd); }),
              "Error converting utf16 string: zorvmxf_utf16_to_cstr_ascii() fails with: -9");
    // The explicit size of 5 keeps the NUL and the letters behind it inside the string. Without it
    // the constructor would stop at the NUL and there would be nothing to reduce.
    std::string withNul("ab\0cd", 5);
    reduceToStrLen(withNul);
    EXPECT_EQ(withNul, "ab");
    // Text without a NUL has to come through unchanged, so the function can be called on any
    // string without a test first.
    std::string plain = "abc";
    reduceToStrLen(plain);
    EXPECT_EQ(plain, "abc");
}

TEST(MxfConverterUtilsTest, Rationals) {
    // A zero denominator is written as "0/0" whatever the numerator, so {25, 0} loses its 25.
    // Other values are reduced: 48/2 becomes 24/1, while 24000/1001 has no common factor and
    // stays. A whole rate keeps its "/1".
    const std::vector<std::pair<zorvmxf_rational, std::string>> out{{{0, 0}, "0/0"},
                                                                    {{25, 0}, "0/0"},
                                                                    {{24000, 1001}, "24000/1001"},
                                                                    {{48, 2}, "24/1"},
                                                                    {{50, 2}, "25/1"}};
    for (const auto& [value, text] : out)
        EXPECT_EQ(rationalToString(value), text);
    // "0/0" is the one text here with a zero denominator that reads back, matching what the writer
    // produces for an unset rate.
    const auto zero = stringToZorvmxfRational("0/0");
    EXPECT_EQ(zero.num, 0);
    EXPECT_EQ(zero.den, 0u);
    // Text without a slash is a whole number over 1, so "25" and "25/1" mean the same rate.
    const auto whole = stringToZorvmxfRational("25");
    EXPECT_EQ(whole.num, 25);
    EXPECT_EQ(whole.den, 1u);
    const auto ntsc = stringToZorvmxfRational("30000/1001");
    EXPECT_EQ(ntsc.num, 30000);
    EXPECT_EQ(ntsc.den, 1001u);
    // A numerator over zero is refused on reading, although the writer above accepts such a value
    // and turns it into "0/0".
    EXPECT_THROW(stringToZorvmxfRational("25/0"), ErrorValue);
}

TEST(MxfConverterUtilsTest, Versions) {
    // The old content shows that the text is replaced and not added to. All five numbers are
    // written, the trailing zeros too.
    std::string text = "old";
    const std::array<std::uint16_t, 5> version{0, 5, 8, 0, 0};
    toVersionString(text, version);
    EXPECT_EQ(text, "0.5.8.0.0");

    struct Case {
        const char* text;
        std::array<std::uint16_t, 5> expected;
    };
    // The array starts as nines, so a nine in the result marks a place the parser did not write:
    // "1.2" sets two places and leaves three. A part without digits counts as 0, a dot at the end
    // adds nothing, and spaces before or letters after a number are skipped. Numbers are cut to 16
    // bits, so -1 becomes 0xffff and 65537 becomes 1.
    for (const Case& c : std::vector<Case>{{"1.2", {1, 2, 9, 9, 9}},
                                           {"1.x.3.4.5", {1, 0, 3, 4, 5}},
                                           {"1.2.3.4.5.", {1, 2, 3, 4, 5}},
                                           {" 7b.-1.3", {7, 0xffff, 3, 9, 9}},
                                           {"65537.2", {1, 2, 9, 9, 9}}}) {
        // A fresh array for each case keeps the numbers of one text from passing for those of the
        // next.
        std::array<std::uint16_t, 5> parsed{9, 9, 9, 9, 9};
        toVersion(c.text, parsed);
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
    std::array<std::uint16_t, 5> partial{};
    EXPECT_EQ(errorMessage([&] { toVersion("1.2.3.4.5.6", partial); }, ErrorCode::MXF_ERROR),
              "Version string has to many numbers");
    // The five numbers are stored before the sixth is refused, so a caller who catches the error
    // finds its array changed.
    EXPECT_EQ(partial, (std::array<std::uint16_t, 5>{1, 2, 3, 4, 5}));
}

TEST(MxfConverterUtilsTest, Timestamps) {
    // The year takes two bytes, high byte first: 0x07e8 is 7 * 256 + 232 = 2024. Month, day, hour,
    // minute and second take one byte each, and the last byte is set to a value that the
    // conversions drop.
    const std::vector<std::uint8_t> stamp{0x07, 0xe8, 5, 17, 8, 30, 0, 0x7f};
    const std::tm time = zorvmxfTimestampToStdTm(stamp);
    // std::tm counts years from 1900 and months from 0, so 2024 gives 124 and May gives 4, while
    // the day stays as it is.
    EXPECT_EQ(time.tm_year, 124);
    EXPECT_EQ(time.tm_mon, 4);
    EXPECT_EQ(time.tm_mday, 17);
    // Zero says that daylight saving is not in force, which fits a time written with a Z.
    EXPECT_EQ(time.tm_isdst, 0);
    // The text ends in .000 although the last byte is 0x7f, so that byte does not reach the text.
    EXPECT_EQ(zorvmxfTimeStampToString(stamp), "2024-05-17T08:30:00.000Z");

    auto expected = stamp;
    // Since the text does not carry the last byte, the way back can only give 0 for it. A stamp
    // with that byte set is therefore not restored exactly by a round trip.
    expected[7] = 0;
    EXPECT_EQ(stringToZorvmxfTimeStamp("2024-05-17T08:30:00.000Z"), expected);
    std::array<std::uint8_t, 8> out{};
    // The filler shows any byte the function would leave alone. Zeros would hide a missed second
    // or last byte, because both are expected to be 0.
    out.fill(0xee);
    stringToZorvmxfTimeStamp(out, "2024-05-17T08:30:00.000Z");
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));

    EXPECT_EQ(errorMessage([] { zorvmxfTimestampToStdTm(std::vector<std::uint8_t>(7)); }),
              "Error converting an zorvmxf time stamp, the time stamp has the wrong size (7 instead of 8).");
    // The fraction must be present and must be .000. Other milliseconds are refused and not
    // rounded away, since the stamp could not give them back.
    for (const char* bad : {"2024-05-17T08:30:00.123Z", "2024-05-17T08:30:00Z", "yesterday"})
        EXPECT_EQ(errorMessage([&] { stringToZorvmxfTimeStamp(bad); }),
                  "Error converting time from string '" + std::string(bad) + "'.");

    // A time stamp left all zero (other writers' "no time") is no time: the empty text, which is written
    // back as all zero; so is the text earlier documents held for it. One byte set makes it a time.
    const std::vector<std::uint8_t> unset(8, 0);
    EXPECT_EQ(zorvmxfTimeStampToString(unset), "");
    for (const char* none : {"", "0-00-00T00:00:00.000Z"})
        EXPECT_EQ(stringToZorvmxfTimeStamp(none), unset) << none;
    // Each byte is tried alone, so the test for "no time" has to look at all eight. With only the
    // last byte set the stamp still gives text, although that byte is never shown in it.
    for (std::size_t at = 0; at < unset.size(); ++at) {
        auto one = unset;
        one[at] = 1;
        EXPECT_FALSE(zorvmxfTimeStampToString(one).empty()) << at;
    }
}

TEST(MxfConverterUtilsTest, SmallCodes) {
    using Layout = Recording::FrameLayout;
    // These codes are the numbers of the enumerators themselves, 0 to 4, so the conversion only
    // has to guard the range. Renumbering the enumeration would change what is written to files.
    for (std::uint8_t code = 0; code < 5; ++code) {
        EXPECT_EQ(static_cast<std::uint8_t>(toFrameLayoutEnum(code)), code);
        EXPECT_EQ(toFrameLayoutValue(static_cast<Layout>(code)), code);
    }
    // The refused code is part of the message when reading, while the refusal of an enumerator
    // below leaves the number out.
    EXPECT_EQ(errorMessage([] { toFrameLayoutEnum(5); }),
              "Error converting frame layout: invalid value for frame layout: 5");
    EXPECT_EQ(errorMessage([] { toFrameLayoutValue(static_cast<Layout>(5)); }),
              "Error converting frame layout: invalid value for frame layout");

    // Only the round trip is checked for these two, so a pair of codes swapped in both directions
    // would pass.
    for (std::uint8_t code = 0; code < 3; ++code) {
        EXPECT_EQ(toFramelineRectUsageValue(toFramelineRectUsageEnum(code)), code);
        EXPECT_EQ(toNoiseReductionModeValue(toNoiseReductionModeEnum(code)), code);
    }
    EXPECT_EQ(errorMessage([] { toFramelineRectUsageEnum(7); }), "Unexpected frameline rect usage value 7");
    // The value 3 is one past the last code that converts, which makes it the nearest one that has
    // to be refused.
    EXPECT_EQ(errorMessage(
                  [] { toFramelineRectUsageValue(static_cast<Monitoring::FrameLineRectangleUsageType>(3)); }),
              "Unexpected frameline rect usage value");
    EXPECT_EQ(errorMessage([] { toNoiseReductionModeEnum(200); }),
              "Unexpected noise reduction mode value 200");
    EXPECT_EQ(errorMessage([] { toNoiseReductionModeValue(static_cast<Processing::NoiseReductionMode>(3)); }),
              "Unexpected noise reduction mode value.");

    using Drt = Processing::The3DLutDrtType;
    // Code 0 means that no type is given and becomes an empty optional, so the real types begin at
    // code 1. Writing an empty optional gives 0 again.
    EXPECT_EQ(toDrtTypeEnum(0), std::nullopt);
    EXPECT_EQ(toDrtTypeEnum(1), Drt::Zorv);
    EXPECT_EQ(toDrtTypeEnum(2), Drt::Custom);
    EXPECT_EQ(toDrtTypeValue(std::nullopt), 0u);
    EXPECT_EQ(toDrtTypeValue(Drt::Zorv), 1u);
    EXPECT_EQ(toDrtTypeValue(Drt::Custom), 2u);
    // The code is an unsigned 32-bit number and is printed as one; as a signed number the message
    // would say -1.
    EXPECT_EQ(errorMessage([] { toDrtTypeEnum(0xffffffffu); }), "Unexpected drt type value 4294967295");
    // The enumerator numbered 2 is refused although code 2 means Custom. The codes are thus not
    // the enumerator numbers, and a plain cast between the two would be wrong.
    EXPECT_EQ(errorMessage([] { toDrtTypeValue(static_cast<Drt>(2)); }), "Unexpected drt type value.");

    using Source = Optic::LensScaleRawEncoderSource;
    // This code is text and not a number, and the comparison minds the case: "lnk" is refused
    // below and quoted as it came.
    EXPECT_EQ(toLensScaleRawEncoderSourceEnum("LNK"), Source::Lnk);
    EXPECT_EQ(toLensScaleRawEncoderSourceEnum("ENG"), Source::Eng);
    EXPECT_EQ(toLensScaleRawEncoderSourceValue(Source::Lnk), "LNK");
    EXPECT_EQ(toLensScaleRawEncoderSourceValue(Source::Eng), "ENG");
    EXPECT_EQ(errorMessage([] { toLensScaleRawEncoderSourceEnum("lnk"); }),
              "Error converting lens scale raw encoder source: invalid value for lens scale raw encoder "
              "source: lnk");
    EXPECT_EQ(
        errorMessage([] { toLensScaleRawEncoderSourceValue(static_cast<Source>(4)); }),
        "Error converting lens scale raw encoder source: invalid value for lens scale raw encoder source.");
}

TEST(MxfConverterUtilsTest, RoundFloatToDouble) {
    // Widening 0.1f by itself gives about 0.10000000149, which is not the double 0.1. EXPECT_EQ
    // compares exactly, so the result has to be the very double that the decimal literal gives.
    EXPECT_EQ(roundFloatToDouble(0.1f), 0.1);
    EXPECT_EQ(roundFloatToDouble(-2.5f), -2.5);
    // The digits beyond the sixth decimal are rounded and not cut: 1.2345678 ends in 8 and not in
    // 7. The negative value rounds the same way, away from zero here.
    EXPECT_EQ(roundFloatToDouble(1.2345678f), 1.234568);
    EXPECT_EQ(roundFloatToDouble(-1.2345678f), -1.234568);
}
