// Single values between the camera metadata model and zorvmxf: labels, codes, texts, rationals,
// versions and timestamps.
#include "Metadata/Converter/MxfConverterUtils.h"

#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Utils/Rational.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QorLib {

namespace {

using Processing::Primaries;
using Processing::TransferCurve;
using Processing::WhitePoint;

// Labels older files carry for the camera gamut and curve. They are read and never written, so they
// hold nothing but the label.
const zorvmxf_match_key_t zorvmxf_key_zorv_wide_gamut_3_and_d65_white_legacy{
    {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x0e, 0x17, 0x04, 0x01, 0x03, 0x01, 0x03, 0x01},
    {},
    {},
    0,
    0,
    nullptr,
    0,
    nullptr};
const zorvmxf_match_key_t zorvmxf_key_zorv_kurv3_legacy{
    {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x0e, 0x17, 0x04, 0x01, 0x03, 0x01, 0x02, 0x01},
    {},
    {},
    0,
    0,
    nullptr,
    0,
    nullptr};

// The colour primaries keys, in map order, with what each stands for.
struct PrimariesRow {
    // Points at a key object with static storage; the row does not own it.
    const zorvmxf_match_key_t* key;
    // One label fixes both the primaries and the white point, which is why they share a row.
    Primaries primaries;
    WhitePoint whitePoint;
};

// Single source for colorPrimariesMap and whitePointMap, so a label added here appears in both.
// GMX3 has two labels, with the current one ahead of the legacy one; keep that order for lookups
// that stop at the first match.
const std::vector<PrimariesRow>& primariesRows() {
    static const std::vector<PrimariesRow> rows{
        {&zorvmxf_key_zorv_wide_gamut_3_and_d65_white, Primaries::GMX3, WhitePoint::D65},
        {&zorvmxf_key_zorv_wide_gamut_3_and_d65_white_legacy, Primaries::GMX3, WhitePoint::D65},
        {&zorvmxf_key_zorv_wide_gamut_4_and_d65_white, Primaries::GMX4, WhitePoint::D65},
        {&zorvmxf_key_itu_r_bt_709_color_primaries, Primaries::Rec709, WhitePoint::D65},
        {&zorvmxf_key_itu_r_bt_2020_color_primaries, Primaries::Rec2020, WhitePoint::D65},
        {&zorvmxf_key_p3d65_color_primaries, Primaries::P3, WhitePoint::D65},
        {&zorvmxf_key_p3d60_color_primaries, Primaries::P3, WhitePoint::D60},
        {&zorvmxf_key_p3dci_color_primaries, Primaries::P3, WhitePoint::DCI},
    };
    return rows;
}

// Labels and data are written in lower case, while hex2int reads both cases.
constexpr char kHexDigits[] = "0123456789abcdef";

// Appends exactly two digits, high half first, so 0x0a becomes "0a" and keeps its leading zero.
void appendHexByte(std::string& out, std::uint8_t byte) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0f]);
}

// One byte from two digits at text[pos], high digit first.
std::uint8_t parseHexByte(std::string_view text, std::size_t pos, std::string_view wholeText,
                          const char* messageStart) {
    // Reads two characters without a range check, so callers compare the text length with the
    // expected one first. The whole text and the message start serve only the error message.
    const int high = hex2int(text[pos]);
    if (high < 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, messageStart << text[pos] << " in " << wholeText);
    const int low = hex2int(text[pos + 1]);
    if (low < 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, messageStart << text[pos + 1] << " in " << wholeText);
    // For "2b" this is 2 * 16 + 11 = 43.
    return static_cast<std::uint8_t>(high * 16 + low);
}

MxfColorSpace colorSpaceOf(const zorvmxf_match_key_t& primaries, const zorvmxf_match_key_t& transfer) {
    return MxfColorSpace{primaries, transfer};
}

} // namespace

// Built from the shared rows on the first call and kept until the program ends, so callers may
// hold the reference. Initialisation of a local static is thread-safe in C++.
const UlMap<Primaries>& colorPrimariesMap() {
    static const UlMap<Primaries> map = [] {
        UlMap<Primaries> m;
        for (const auto& row : primariesRows())
            m.emplace_back(row.key, row.primaries);
        return m;
    }();
    return map;
}

// Uses the same keys as colorPrimariesMap but returns the other half of the row. The P3 primaries
// occur with three white points, so only the label can tell which one is meant.
const UlMap<WhitePoint>& whitePointMap() {
    static const UlMap<WhitePoint> map = [] {
        UlMap<WhitePoint> m;
        for (const auto& row : primariesRows())
            m.emplace_back(row.key, row.whitePoint);
        return m;
    }();
    return map;
}

// Several labels share a value: the BT.709 and BT.2020 curves both read as BT1886. The curve alone
// therefore does not lead back to its label; findMxfColorSpace chooses it together with the
// primaries.
const UlMap<TransferCurve>& transferCurveMap() {
    static const UlMap<TransferCurve> map{
        {&zorvmxf_key_zorv_kurv3, TransferCurve::Kurv3},
        {&zorvmxf_key_zorv_kurv3_legacy, TransferCurve::Kurv3},
        {&zorvmxf_key_zorv_kurv4, TransferCurve::Kurv4},
        {&zorvmxf_key_itu_r_bt_709_transfer_characteristic, TransferCurve::BT1886},
        {&zorvmxf_key_itu_r_bt_2020_transfer_characteristic, TransferCurve::BT1886},
        {&zorvmxf_key_hybrid_log_gamma_oetf_transfer_characteristic, TransferCurve::HLG},
        {&zorvmxf_key_smpte_st_2084_transfer_characteristic, TransferCurve::PQ},
        {&zorvmxf_key_gamma_2_6_transfer_characteristic, TransferCurve::DCI},
    };
    return map;
}

const UlMap<Mxf::CodingEquations>& codingEquationsMap() {
    static const UlMap<Mxf::CodingEquations> map{
        {&zorvmxf_key_itu_r_bt_709_coding_equations, Mxf::CodingEquations::ItuRBt709},
        {&zorvmxf_key_itu_r_bt_2020_non_constant_luminance_coding_equations,
         Mxf::CodingEquations::ItuRBt2020NonConstantLuminance},
    };
    return map;
}

// Each label has a value of its own, so the map works in both directions without loss. A new entry
// should keep that property, because toColorimetricDatasetUl searches by value.
const UlMap<Processing::ColorimetricDataSetIdentifier>& colorimetricDataSetMap() {
    using Id = Processing::ColorimetricDataSetIdentifier;
    static const UlMap<Id> map{
        {&zorvmxf_key_colorimetric_data_set_s3revb, Id::S3RevB},
        {&zorvmxf_key_colorimetric_data_set_s3revb_fsnd, Id::S3RevBFsnd},
        {&zorvmxf_key_colorimetric_data_set_s3revc, Id::S3RevC},
        {&zorvmxf_key_colorimetric_data_set_s3revc_fsnd, Id::S3RevCFsnd},
        {&zorvmxf_key_colorimetric_data_set_s2z, Id::S2Z},
        {&zorvmxf_key_colorimetric_data_set_s2z_fsnd, Id::S2ZFsnd},
        {&zorvmxf_key_colorimetric_data_set_s3z, Id::S3Z},
        {&zorvmxf_key_colorimetric_data_set_s4, Id::S4RevA},
        {&zorvmxf_key_colorimetric_data_set_s4_fsnd, Id::S4RevAFsnd},
        {&zorvmxf_key_colorimetric_data_set_camera_specific, Id::CameraSpecific},
    };
    return map;
}

// One label per layout, including one for no filter array, so toColorFilterArrayLayoutUl can
// reverse the lookup.
const UlMap<Sensor::ColorFilterArrayLayout>& colorFilterArrayLayoutMap() {
    using Cfa = Sensor::ColorFilterArrayLayout;
    static const UlMap<Cfa> map{
        {&zorvmxf_key_cfa_order_green_red_blue_green, Cfa::Grbg},
        {&zorvmxf_key_cfa_order_green_blue_red_green, Cfa::Gbrg},
        {&zorvmxf_key_cfa_order_blue_green_green_red, Cfa::Bggr},
        {&zorvmxf_key_cfa_order_red_green_green_blue, Cfa::Rggb},
        {&zorvmxf_key_cfa_order_none, Cfa::None},
    };
    return map;
}

// Seven raw labels fall into two codecs here, four as uncompressed and three as HDE. Bit depth and
// bit order are lost in this step; zorvrawPictureEssenceCodingMap keeps them.
const UlMap<Clip::VideoCodec>& videoCodecMap() {
    using Codec = Clip::VideoCodec;
    static const UlMap<Codec> map{
        {&zorvmxf_key_prores_picture_coding_422_proxy, Codec::ProRes422Proxy},
        {&zorvmxf_key_prores_picture_coding_422_lt, Codec::ProRes422LT},
        {&zorvmxf_key_prores_picture_coding_422, Codec::ProRes422},
        {&zorvmxf_key_prores_picture_coding_422_hq, Codec::ProRes422HQ},
        {&zorvmxf_key_prores_picture_coding_4444, Codec::ProRes4444},
        {&zorvmxf_key_prores_picture_coding_4444_xq, Codec::ProRes4444XQ},
        {&zorvmxf_key_zorvraw_picture_essence_coding, Codec::ZorvrawUncompressed},
        {&zorvmxf_key_zorvraw_essence_12_bit_coding, Codec::ZorvrawUncompressed},
        {&zorvmxf_key_zorvraw_essence_12_bit_reverse_coding, Codec::ZorvrawUncompressed},
        {&zorvmxf_key_zorvraw_essence_13_bit_coding, Codec::ZorvrawUncompressed},
        {&zorvmxf_key_zorvraw_essence_12_bit_reverse_high_density_coding, Codec::ZorvrawHde},
        {&zorvmxf_key_zorvraw_essence_12_bit_high_density_coding, Codec::ZorvrawHde},
        {&zorvmxf_key_zorvraw_essence_13_bit_high_density_coding, Codec::ZorvrawHde},
        {&zorvmxf_key_zorvcore_cbe_standard_profile, Codec::ZorvcoreCbeStandard},
        {&zorvmxf_key_zorvcore_vbe_standard_profile, Codec::ZorvcoreVbeStandard},
    };
    return map;
}

// Holds the same seven raw labels as videoCodecMap, but each with its own value. A raw clip needs
// this value as well as the codec to get its label back.
const UlMap<Clip::ZorvrawPictureEssenceCoding>& zorvrawPictureEssenceCodingMap() {
    using Coding = Clip::ZorvrawPictureEssenceCoding;
    static const UlMap<Coding> map{
        {&zorvmxf_key_zorvraw_picture_essence_coding, Coding::Uncompressed},
        {&zorvmxf_key_zorvraw_essence_12_bit_coding, Coding::Coding12bit},
        {&zorvmxf_key_zorvraw_essence_12_bit_reverse_coding, Coding::Coding12bitReverse},
        {&zorvmxf_key_zorvraw_essence_13_bit_coding, Coding::Coding13bit},
        {&zorvmxf_key_zorvraw_essence_12_bit_high_density_coding, Coding::Coding12bitHde},
        {&zorvmxf_key_zorvraw_essence_12_bit_reverse_high_density_coding, Coding::Coding12bitReverseHde},
        {&zorvmxf_key_zorvraw_essence_13_bit_high_density_coding, Coding::Coding13bitHde},
    };
    return map;
}

// The number is the code stored in the MXF file. It is listed explicitly, so it does not depend on
// the order of the enum.
const std::vector<std::pair<std::uint8_t, Recording::FrameLayout>>& frameLayoutMap() {
    using Layout = Recording::FrameLayout;
    static const std::vector<std::pair<std::uint8_t, Layout>> map{
        {0, Layout::FullFrame},  {1, Layout::SeparateFields}, {2, Layout::SingleField},
        {3, Layout::MixedField}, {4, Layout::SegmentedFrame},
    };
    return map;
}

// Here the enum comes first and the text second, the reverse of the other tables. The texts are
// literals, so views of them stay valid.
const std::vector<std::pair<Optic::LensScaleRawEncoderSource, std::string_view>>&
lensScaleRawEncoderSourceMap() {
    static const std::vector<std::pair<Optic::LensScaleRawEncoderSource, std::string_view>> map{
        {Optic::LensScaleRawEncoderSource::Lnk, "LNK"},
        {Optic::LensScaleRawEncoderSource::Eng, "ENG"},
    };
    return map;
}

// A vector can have any length, so it is checked here before formatting. The overload for UlView
// formats without such a check.
std::string toUlString(const std::vector<std::uint8_t>& ul) {
    if (ul.size() != 16)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting Universal Label to string: unexpected size of Universal Label vector ("
                         << ul.size() << " instead of " << 16 << ").");
    return formatByteArrayAsString(ul);
}

std::string toUlString(UlView ul) {
    return formatByteArrayAsString(ul);
}

// Meant for display: returns the name of a known label and otherwise its hex text. Because a name
// may come back, the result is not always something toUl can parse.
std::string ulDisplayText(UlView ul) {
    // The table matches some keys under a mask; only the very label has the record's name.
    const zorvmxf_match_key_t* key = zorvmxf_key_from_ul_get(ul.data());
    // The record and its name can each be null, so both are tested before use. The comparison then
    // covers the label byte for byte, which rejects a record that was found only through its mask.
    if (key != nullptr && key->item_name != nullptr && std::equal(ul.begin(), ul.end(), key->ul))
        return key->item_name;
    return toUlString(ul);
}

std::string_view ulToMetadataEnum(const UlMap<std::string_view>& map, UlView ul, std::string_view name) {
    // The explicit template argument selects the template. Without it, overload resolution would
    // prefer this non-template function and it would call itself without end.
    return ulToMetadataEnum<std::string_view>(map, ul, name);
}

// Given the same label, this function and toWhitePoint return the two halves of one row, so a
// reader calls both with one label.
Primaries toColorPrimaries(UlView ul) {
    return ulToMetadataEnum(colorPrimariesMap(), ul, "ColorPrimaries");
}
WhitePoint toWhitePoint(UlView ul) {
    return ulToMetadataEnum(whitePointMap(), ul, "WhitePoint");
}
// Current and legacy labels of the camera curve give the same value, so the caller does not see
// which one the clip carried.
TransferCurve toTransferCurve(UlView ul) {
    return ulToMetadataEnum(transferCurveMap(), ul, "TransferCurve");
}

Mxf::CodingEquations toCodingEquations(UlView ul) {
    return ulToMetadataEnum(codingEquationsMap(), ul, "CodingEquations");
}
const zorvmxf_match_key_t* toCodingEquationsUl(Mxf::CodingEquations value) {
    return metadataEnumToUl(codingEquationsMap(), value, "CodingEquations");
}

// True only when no byte is set. It lets a caller recognise an absent label before asking for an
// enum value.
bool isUnsetUl(UlView ul) {
    return std::all_of(ul.begin(), ul.end(), [](std::uint8_t b) { return b == 0; });
}

Processing::ColorimetricDataSetIdentifier toColorimetricDataset(UlView ul) {
    return ulToMetadataEnum(colorimetricDataSetMap(), ul, "ColorimetricDataSet");
}
const zorvmxf_match_key_t* toColorimetricDatasetUl(Processing::ColorimetricDataSetIdentifier value) {
    return metadataEnumToUl(colorimetricDataSetMap(), value, "ColorimetricDataSet");
}

Sensor::ColorFilterArrayLayout toColorFilterArrayLayout(UlView ul) {
    return ulToMetadataEnum(colorFilterArrayLayoutMap(), ul, "ColorFilterArrayLayout");
}
const zorvmxf_match_key_t* toColorFilterArrayLayoutUl(Sensor::ColorFilterArrayLayout value) {
    return metadataEnumToUl(colorFilterArrayLayoutMap(), value, "ColorFilterArrayLayout");
}

// Returns only the codec family for raw clips; toZorvrawPictureEssenceCodingEnum gives the exact
// coding of the same label.
Clip::VideoCodec toVideoCodecEnum(UlView ul) {
    return ulToMetadataEnum(videoCodecMap(), ul, "VideoCodec");
}

Clip::ZorvrawPictureEssenceCoding toZorvrawPictureEssenceCodingEnum(UlView ul) {
    return ulToMetadataEnum(zorvrawPictureEssenceCodingMap(), ul, "ZORVRAWPictureEssenceCoding");
}

// For the two raw codecs the coding alone selects the label, and it is not compared with the
// codec. For the other codecs the coding is ignored, even if set.
const zorvmxf_match_key_t* toPictureEssenceCodingUl(Clip::VideoCodec codec,
                                                    std::optional<Clip::ZorvrawPictureEssenceCoding> coding) {
    if (codec == Clip::VideoCodec::ZorvrawHde || codec == Clip::VideoCodec::ZorvrawUncompressed) {
        // The codec stands for several raw labels, so without the coding there is no single label
        // to return.
        if (!coding)
            QORLIB_THROW(ErrorCode::NOT_FOUND, "For ZORVRAW ZORVRAWPictureEssenceCoding must be set");
        return metadataEnumToUl(zorvrawPictureEssenceCodingMap(), *coding, "ZORVRAWPictureEssenceCoding");
    }
    return metadataEnumToUl(videoCodecMap(), codec, "VideoCodec");
}

// This and the following predicates test the complete triple. No two of them accept the same
// triple, so findMxfColorSpace may ask them in any order.
bool isRec709(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::Rec709 && w == WhitePoint::D65 && t == TransferCurve::BT1886;
}
// The three P3 spaces with the DCI curve differ only in their white point: D60 here, D65 and DCI
// in the predicates below.
bool isVideoDciD60(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::P3 && w == WhitePoint::D60 && t == TransferCurve::DCI;
}
bool isVideoDciD65(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::P3 && w == WhitePoint::D65 && t == TransferCurve::DCI;
}
// Differs from isVideoDciD65 only in the curve, PQ instead of DCI.
bool isVideoDciD65Pq(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::P3 && w == WhitePoint::D65 && t == TransferCurve::PQ;
}
// DCI occurs twice with different meanings: once as a white point and once as a curve.
bool isVideoP3(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::P3 && w == WhitePoint::DCI && t == TransferCurve::DCI;
}
// The three Rec2020 spaces share primaries and white point, so the curve alone separates this one
// from the HLG and PQ variants below.
bool isVideoItu2020(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::Rec2020 && w == WhitePoint::D65 && t == TransferCurve::BT1886;
}
bool isVideoItu2100Hlg(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::Rec2020 && w == WhitePoint::D65 && t == TransferCurve::HLG;
}
bool isVideoItu2100Pq(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::Rec2020 && w == WhitePoint::D65 && t == TransferCurve::PQ;
}
bool isKurv3(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::GMX3 && w == WhitePoint::D65 && t == TransferCurve::Kurv3;
}
bool isKurv4(Primaries p, WhitePoint w, TransferCurve t) {
    return p == Primaries::GMX4 && w == WhitePoint::D65 && t == TransferCurve::Kurv4;
}

// Returns the pair of labels for a listed combination and nothing for others. Parts that each have
// a label may still form an unlisted combination, for example Rec709 primaries with the PQ curve.
std::optional<MxfColorSpace> findMxfColorSpace(Primaries p, WhitePoint w, TransferCurve t) {
    if (isRec709(p, w, t))
        return colorSpaceOf(zorvmxf_key_itu_r_bt_709_color_primaries,
                            zorvmxf_key_itu_r_bt_709_transfer_characteristic);
    if (isVideoDciD60(p, w, t))
        return colorSpaceOf(zorvmxf_key_p3d60_color_primaries, zorvmxf_key_gamma_2_6_transfer_characteristic);
    if (isVideoDciD65(p, w, t))
        return colorSpaceOf(zorvmxf_key_p3d65_color_primaries, zorvmxf_key_gamma_2_6_transfer_characteristic);
    if (isVideoDciD65Pq(p, w, t))
        return colorSpaceOf(zorvmxf_key_p3d65_color_primaries,
                            zorvmxf_key_smpte_st_2084_transfer_characteristic);
    if (isVideoP3(p, w, t))
        return colorSpaceOf(zorvmxf_key_p3dci_color_primaries, zorvmxf_key_gamma_2_6_transfer_characteristic);
    // Takes the BT.2020 curve label, not the BT.709 one, although both read back as BT1886. That
    // is why the choice is made on the whole triple.
    if (isVideoItu2020(p, w, t))
        return colorSpaceOf(zorvmxf_key_itu_r_bt_2020_color_primaries,
                            zorvmxf_key_itu_r_bt_2020_transfer_characteristic);
    if (isVideoItu2100Hlg(p, w, t))
        return colorSpaceOf(zorvmxf_key_itu_r_bt_2020_color_primaries,
                            zorvmxf_key_hybrid_log_gamma_oetf_transfer_characteristic);
    if (isVideoItu2100Pq(p, w, t))
        return colorSpaceOf(zorvmxf_key_itu_r_bt_2020_color_primaries,
                            zorvmxf_key_smpte_st_2084_transfer_characteristic);
    // Returns the current labels. A clip read with the legacy labels is therefore written with the
    // current ones.
    if (isKurv3(p, w, t))
        return colorSpaceOf(zorvmxf_key_zorv_wide_gamut_3_and_d65_white, zorvmxf_key_zorv_kurv3);
    if (isKurv4(p, w, t))
        return colorSpaceOf(zorvmxf_key_zorv_wide_gamut_4_and_d65_white, zorvmxf_key_zorv_kurv4);
    return std::nullopt;
}

// Same search as findMxfColorSpace, for callers that cannot go on without labels: an unlisted
// combination throws instead of returning nothing.
MxfColorSpace toMxfColorSpace(Primaries p, WhitePoint w, TransferCurve t) {
    if (const std::optional<MxfColorSpace> labels = findMxfColorSpace(p, w, t))
        return *labels;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unhandled colorspace combination");
}

// Compares with a default-built value, so a space whose members all hold their defaults counts as
// unset.
bool isUnsetColorSpace(const Processing::ColorSpace& space) {
    return space == Processing::ColorSpace{};
}

// Gives 0 to 15 for a hex digit in either case and -1 for any other character. Callers must test
// for a negative result before they combine digits.
int hex2int(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads groups of four bytes, eight digits each, with one character between groups. The count must
// be a multiple of four, since only whole groups are read.
std::vector<std::uint8_t> formatMxfKeyFromString(std::string_view text, std::size_t count) {
    // One separator fewer than groups: 16 bytes need 4 + 32 - 1 = 35 characters, and 32 bytes need
    // 8 + 64 - 1 = 71. The exact length check below keeps the digit reads inside the text.
    const std::size_t expected = count / 4 + 2 * count - 1;
    if (text.size() != expected)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting Universal Label from string \""
                                                   << text
                                                   << "\": unexpected size of Universal Label string ("
                                                   << text.size() << " instead of " << expected << ").");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::size_t group = 0; group < count / 4; ++group) {
        // Eight digits and a separator make nine characters, so group 1 starts at 9 and its third
        // byte at 13. The separator character is stepped over without being examined.
        const std::size_t start = group * 9;
        for (std::size_t i = 0; i < 4; ++i)
            bytes.push_back(parseHexByte(text, start + 2 * i, text,
                                         "Error converting Universal Label from string: invalid character "));
    }
    return bytes;
}

std::vector<std::uint8_t> toUl(std::string_view text) {
    return formatMxfKeyFromString(text, 16);
}

// Parses the whole text before copying, so the target keeps its old bytes when the text is
// refused.
void toUl(std::string_view text, std::span<std::uint8_t, 16> out) {
    const auto bytes = toUl(text);
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// Same layout as a label but with 32 bytes, so the text has 71 characters in eight groups.
std::vector<std::uint8_t> toUmid(std::string_view text) {
    return formatMxfKeyFromString(text, 32);
}

// As with the label version, the target is written only after the complete text has been parsed.
void toUmid(std::string_view text, std::span<std::uint8_t, 32> out) {
    const auto bytes = toUmid(text);
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// Changes the caller's buffer in place. The index starts at 0, so this is the thirteenth byte; the
// other 31 stay as they were.
void repairUmid(std::span<std::uint8_t, 32> umid) {
    umid[12] = 0x13;
}

// Separates bytes, not groups of four, so the result does not fit the parser for labels; toData
// reads it. Bytes 0a 1b 2c give the 8 characters "0a 1b 2c", and no bytes give an empty text.
std::string dataToString(ByteSpan data) {
    std::string text;
    text.reserve(data.size() * 3);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        appendHexByte(text, data[i]);
    }
    return text;
}

std::string fixedChannelStatusDataToString(std::span<const std::uint8_t, 24> data) {
    return dataToString(data);
}

// The size of the target decides how long the text must be: n bytes need 3n - 1 characters, so 24
// bytes need 71. Adding 1 to the text size avoids an unsigned subtraction that would wrap for an
// empty target. An empty text does not match an empty target and throws.
void toData(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() + 1 != 3 * out.size())
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting data string to data - data array size and string size do not match");
    // Writes straight into the target, so an invalid digit leaves the bytes before it already
    // replaced. Byte i starts at character 3 * i, and the character between two bytes is not
    // examined.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = parseHexByte(text, 3 * i, text, "Error converting data from string: invalid character ");
}

void toFixedChannelStatusData(std::string_view text, std::span<std::uint8_t, 24> out) {
    toData(text, std::span<std::uint8_t>(out));
}

// Cuts at the first NUL and leaves a text without one unchanged. It is needed after C functions
// have filled a larger buffer.
void reduceToStrLen(std::string& text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
}

std::string utf16ToString(const zorvmxf_utf16_string_t& text) {
    // The buffer starts out as 256 NUL characters, and its full size is passed to the library. The
    // unused rest is cut off below; without that the string would keep length 256.
    std::string out(256, '\0');
    const std::int32_t code = zorvmxf_utf16_to_cstr_ascii(&text, out.data(), out.size());
    if (code != ZORVMXF_OK)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting utf16 string: zorvmxf_utf16_to_cstr_ascii() fails with: " << code);
    reduceToStrLen(out);
    return out;
}

zorvmxf_utf16_string_t stringToUtf16(const std::string& text) {
    zorvmxf_utf16_string_t out;
    // Clears the structure first, so no field holds an indeterminate value whatever the conversion
    // sets.
    std::memset(&out, 0, sizeof out);
    // The library receives a C string, so a NUL inside the text ends it there.
    const std::int32_t code = zorvmxf_cstr_ascii_to_utf16(text.c_str(), &out);
    if (code != ZORVMXF_OK)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting utf16 string: zorvmxf_cstr_ascii_to_utf16() fails with: " << code);
    return out;
}

// Any value with a zero denominator becomes "0/0", whatever its numerator, and never reaches
// Rational. The EXR converter recognises the same text as an unknown rate.
std::string rationalToString(zorvmxf_rational value) {
    if (value.den == 0)
        return "0/0";
    return Rational(value.num, value.den).asString();
}

zorvmxf_rational stringToZorvmxfRational(const std::string& text) {
    // Counterpart of the zero denominator case in rationalToString. It has to be caught before
    // stringToRational, so that an unknown value survives reading and writing as 0/0.
    if (text == "0/0")
        return zorvmxf_rational{0, 0};
    const Rational rational = stringToRational(text);
    return zorvmxf_rational{rational.numerator(), rational.denominator()};
}

// Writes all five numbers, zeros included, for example "7.1.0.0.0". Earlier content of the output
// text is discarded.
void toVersionString(std::string& out, std::span<const std::uint16_t, 5> version) {
    out.clear();
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (i > 0)
            out.push_back('.');
        out += std::to_string(version[i]);
    }
}

// Sets only as many fields as the text has: "7.1" writes the first two and leaves the other three
// as the caller passed them. Clear the array beforehand if those should be zero.
void toVersion(const std::string& text, std::span<std::uint16_t, 5> version) {
    std::size_t field = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // find returns npos, the largest value, when no dot is left; min turns that into the end
        // of the text, so the last number needs no special case.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        // Tested before the write, so a sixth number throws instead of running past the array. The
        // first five fields have been replaced by then.
        if (field == version.size())
            QORLIB_THROW(ErrorCode::MXF_ERROR, "Version string has to many numbers");
        // A leading decimal integer, as atoi reads it; a field without digits gives 0.
        const std::string part = text.substr(start, dot - start);
        // The number is cut to 16 bits, so 65536 would be stored as 0.
        version[field++] = static_cast<std::uint16_t>(std::strtol(part.c_str(), nullptr, 10));
        // Steps over the dot. After the last number the start lies past the end and stops the
        // loop; a trailing dot ends it as well, so "7.1." sets two fields.
        start = dot + 1;
    }
}

std::tm zorvmxfTimestampToStdTm(ByteSpan timestamp) {
    if (timestamp.size() != 8)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Error converting an zorvmxf time stamp, the time stamp has the wrong size ("
                         << timestamp.size() << " instead of " << 8 << ").");
    std::tm time{};
    // The year is stored high byte first, and std::tm counts from 1900: bytes 0x07 and 0xe8 are
    // 2024, stored as 124.
    time.tm_year = ((timestamp[0] << 8) | timestamp[1]) - 1900;
    // std::tm counts months from 0 and the time stamp from 1, so March is 3 in the file and 2
    // here. The eighth byte of the stamp has no place in std::tm and is not carried over.
    time.tm_mon = timestamp[2] - 1;
    time.tm_mday = timestamp[3];
    time.tm_hour = timestamp[4];
    time.tm_min = timestamp[5];
    time.tm_sec = timestamp[6];
    return time;
}

// Reverses zorvmxfTimestampToStdTm, with the high byte of the year first and the month counted
// from 1. The eighth byte is written as 0, so a fraction of a second does not survive a round
// trip.
std::vector<std::uint8_t> stdTmToZorvmxfTimestamp(const std::tm& time) {
    const auto year = static_cast<std::uint16_t>(time.tm_year + 1900);
    return {static_cast<std::uint8_t>(year >> 8),       static_cast<std::uint8_t>(year & 0xff),
            static_cast<std::uint8_t>(time.tm_mon + 1), static_cast<std::uint8_t>(time.tm_mday),
            static_cast<std::uint8_t>(time.tm_hour),    static_cast<std::uint8_t>(time.tm_min),
            static_cast<std::uint8_t>(time.tm_sec),     0};
}

std::string stdTmToString(const std::tm& time) {
    char buffer[64];
    // The milliseconds are a fixed part of the format, as std::tm has none. strftime returns 0
    // when the result does not fit, and the buffer content is then unspecified, so it must not be
    // used.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%FT%T.000Z", &time);
    if (length == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting time to string");
    return std::string(buffer, length);
}

namespace {

// Other writers leave a time they do not know all zero: no time, which reads as the empty text and is written
// back as it was. Documents written before that read it as the text of the zero fields.
constexpr std::array<std::uint8_t, 8> kUnsetTimeStamp{};
constexpr const char* kUnsetTimeStampText = "0-00-00T00:00:00.000Z";

} // namespace

std::string zorvmxfTimeStampToString(ByteSpan timestamp) {
    // The form of std::equal with four iterators compares the lengths too. Input of the wrong size
    // is therefore never taken for an unset time and goes on to the size check in
    // zorvmxfTimestampToStdTm.
    if (std::equal(timestamp.begin(), timestamp.end(), kUnsetTimeStamp.begin(), kUnsetTimeStamp.end()))
        return {};
    return stdTmToString(zorvmxfTimestampToStdTm(timestamp));
}

// Accepts the empty text and the older text of the zero fields as an unset time, and returns eight
// zero bytes for both. This has to precede the parsing, because neither text names a real date.
std::vector<std::uint8_t> stringToZorvmxfTimeStamp(const std::string& text) {
    if (text.empty() || text == kUnsetTimeStampText)
        return {kUnsetTimeStamp.begin(), kUnsetTimeStamp.end()};
    // Starts from zero because strptime sets only the fields its format names.
    std::tm time{};
    // The ending ".000Z" must match literally, so a time with other milliseconds is refused rather
    // than silently shortened.
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%T.000Z", &time);
    if (end == nullptr)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting time from string '" << text << "'.");
    return stdTmToZorvmxfTimestamp(time);
}

void stringToZorvmxfTimeStamp(std::span<std::uint8_t, 8> out, const std::string& text) {
    // Converts completely before touching the target, which therefore keeps its bytes when the
    // text cannot be parsed.
    const auto bytes = stringToZorvmxfTimeStamp(text);
    if (bytes.size() != out.size())
        QORLIB_THROW(ErrorCode::MXF_ERROR, "Too many timestamp fields");
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// Keeps six decimals and removes the noise that appears when a float is widened: 0.1f is about
// 0.1000000015 as a double, scaled and rounded it is 100000, and the division gives 0.1.
double roundFloatToDouble(float value) {
    return std::round(static_cast<double>(value) * 1000000.0) / 1000000.0;
}

// Searches the table by code, so a code that is not listed, such as 5, throws instead of producing
// an enum value without a name.
Recording::FrameLayout toFrameLayoutEnum(std::uint8_t value) {
    for (const auto& [code, layout] : frameLayoutMap()) {
        if (code == value)
            return layout;
    }
    // The cast makes the stream print a number; an eight-bit value would otherwise appear as a
    // character.
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting frame layout: invalid value for frame layout: "
                                               << static_cast<unsigned>(value));
}

std::uint8_t toFrameLayoutValue(Recording::FrameLayout layout) {
    for (const auto& [code, entry] : frameLayoutMap()) {
        if (entry == layout)
            return code;
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting frame layout: invalid value for frame layout");
}

// The stored code is cast directly, so the numeric values 0 to 2 of this enum are part of the file
// format. Reordering its members would change the meaning of existing files.
Monitoring::FrameLineRectangleUsageType toFramelineRectUsageEnum(std::uint32_t value) {
    if (value < 3)
        return static_cast<Monitoring::FrameLineRectangleUsageType>(value);
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected frameline rect usage value " << value);
}

// Checks the same range as the reader, so a value that toFramelineRectUsageEnum would refuse is
// not written.
std::uint32_t toFramelineRectUsageValue(Monitoring::FrameLineRectangleUsageType usage) {
    const auto value = static_cast<std::uint32_t>(usage);
    if (value < 3)
        return value;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected frameline rect usage value");
}

// As with the frame line usage, codes 0 to 2 are the enum's own numeric values, and larger ones
// throw.
Processing::NoiseReductionMode toNoiseReductionModeEnum(std::uint8_t value) {
    if (value < 3)
        return static_cast<Processing::NoiseReductionMode>(value);
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Unexpected noise reduction mode value " << static_cast<unsigned>(value));
}

std::uint8_t toNoiseReductionModeValue(Processing::NoiseReductionMode mode) {
    const auto value = static_cast<std::uint8_t>(mode);
    if (value < 3)
        return value;
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected noise reduction mode value.");
}

// Code 0 means that no type is given, which the model expresses as an unset optional and not as an
// enum value.
std::optional<Processing::The3DLutDrtType> toDrtTypeEnum(std::uint32_t value) {
    switch (value) {
    case 0:
        return std::nullopt;
    case 1:
        return Processing::The3DLutDrtType::Zorv;
    case 2:
        return Processing::The3DLutDrtType::Custom;
    default:
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected drt type value " << value);
    }
}

// An unset type becomes code 0, so it survives a round trip through toDrtTypeEnum.
std::uint32_t toDrtTypeValue(std::optional<Processing::The3DLutDrtType> type) {
    if (!type)
        return 0;
    switch (*type) {
    case Processing::The3DLutDrtType::Zorv:
        return 1;
    case Processing::The3DLutDrtType::Custom:
        return 2;
    }
    // Reached only when the value matches none of the cases. A new type needs a code both here and
    // in toDrtTypeEnum.
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Unexpected drt type value.");
}

// The text must match exactly, including case: "LNK" is found, while "lnk" or a text with padding
// throws.
Optic::LensScaleRawEncoderSource toLensScaleRawEncoderSourceEnum(std::string_view text) {
    for (const auto& [source, entry] : lensScaleRawEncoderSourceMap()) {
        if (entry == text)
            return source;
    }
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Error converting lens scale raw encoder source: invalid value for "
                 "lens scale raw encoder source: "
                     << text);
}

// The returned view refers to a string literal in the table, so it stays valid after the call.
std::string_view toLensScaleRawEncoderSourceValue(Optic::LensScaleRawEncoderSource source) {
    for (const auto& [entry, text] : lensScaleRawEncoderSourceMap()) {
        if (entry == source)
            return text;
    }
    QORLIB_THROW(
        ErrorCode::INVALID_VALUE,
        "Error converting lens scale raw encoder source: invalid value for lens scale raw encoder source.");
}

} // namespace QorLib
