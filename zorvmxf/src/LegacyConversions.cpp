// Conversions between the maker's legacy metadata and its RDD 55 forms: Bayer pattern and CFA layout, colour
// spaces, 3D LUT items, the look note, the aspect ratio and the 4096-byte camera header.
#include "LibraryFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Ties a four-letter legacy pattern code to the item name of its RDD 55 label. Both directions of
// the conversion walk the same table, so a new pattern needs just one new row here.
struct BayerLabel {
    // Four characters and the closing NUL; code_of reads the first four.
    char code[5];
    const char* label;
};

const BayerLabel kBayer[] = {
    {"GRBG", "CFA Order Green, Red, Blue, Green"},
    {"GBRG", "CFA Order Green, Blue, Red, Green"},
    {"RGGB", "CFA Order Red, Green, Green, Blue"},
    {"BGGR", "CFA Order Blue, Green, Green, Red"},
    {"MONO", "CFA Order None"},
};

// Packs four characters into a word with the first one in the top byte, whatever the byte order of
// the machine. "GRBG" (0x47, 0x52, 0x42, 0x47) gives 0x47524247. The casts to uint8_t keep a
// negative char from spreading its sign bits over the other bytes.
uint32_t code_of(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint8_t(text[3]);
}

} // namespace

// Finds the row whose packed code equals the given one and writes its 16-byte label. There is no
// return value: an unknown code is logged as an error and label_out still gets the BGGR label, so
// a caller can't tell the fallback from a real BGGR.
void zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(uint32_t code, uint8_t* label_out) {
    if (!label_out) {
        ZORVMXF_NULL_ARG(__func__);
        return;
    }
    for (const BayerLabel& b : kBayer) {
        if (code_of(b.code) == code) {
            zorvmxf_ul_from_item_name_get(label_out, b.label);
            return;
        }
    }
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid bayer pattern value 0x%08lx, using default", __func__,
                static_cast<unsigned long>(code));
    zorvmxf_ul_from_item_name_get(label_out, "CFA Order Blue, Green, Green, Red");
}

// Reverse of the function above, but strict: a label that matches no row gives ZORVMXF_ERR_INVALID
// and leaves code_out as it was, with no default.
int32_t zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(const uint8_t* label, uint32_t* code_out) {
    if (!label || !code_out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    for (const BayerLabel& b : kBayer) {
        uint8_t ul[16];
        // A name that can't be resolved leaves nothing valid in ul, so the lookup result is tested
        // before the bytes are compared.
        if (zorvmxf_ul_from_item_name_get(ul, b.label) == 0 && std::memcmp(ul, label, 16) == 0) {
            *code_out = code_of(b.code);
            return 0;
        }
    }
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid bayer pattern UL", __func__);
    return ZORVMXF_ERR_INVALID;
}

// ---------------------------------------------------------------------------------------------------------
// Colour spaces: legacy index and name forms against RDD 55 colour encodings.

namespace {

// The characters read from the low byte up: 0x32 '2', 0x30 '0', 0x32 '2', 0x30 '0'. It serves as
// an index value beside the small numbers 0, 1, 2, 6 and 7.
constexpr uint32_t kIndex2020 = 0x30323032; // the bytes "2020"
// Stripped from an incoming name when it is there, and put in front of each name written out.
const char* const kPrefix = "com.apple.proapps.colorspace.";

// Compares all 16 bytes of a label with the one registered under the name, so labels that differ
// in a single byte count as different. A name without a registered label equals nothing.
bool label_equals(const uint8_t* label, const char* name) {
    uint8_t ul[16];
    return zorvmxf_ul_from_item_name_get(ul, name) == 0 && std::memcmp(ul, label, 16) == 0;
}

// Writes just the two labels of the encoding, primaries and transfer, from their item names; other
// members of the structure keep their values.
void set_encoding(zorvmxf_color_encoding_t* e, const char* primaries, const char* transfer) {
    zorvmxf_ul_from_item_name_get(e->primaries_and_white_point, primaries);
    zorvmxf_ul_from_item_name_get(e->transfer_function, transfer);
}

// One legacy colour space name, without the common prefix, and the two item names that make up its
// encoding.
struct NamedSpace {
    const char* name;
    const char* primaries;
    const char* transfer;
};

// The P3 spaces stand here under two spellings, "p3.d65.gamma26" and "dci.d65.gamma26" for
// example, with equal encodings. Reading accepts both; the reverse conversion writes the "p3."
// spelling, so a "dci." name does not survive a round trip literally.
const NamedSpace kNames[] = {
    {"rec1886", "ITU-R BT.709 Color Primaries", "ITU-R BT.709 Transfer Characteristic"},
    {"rec2020.d65.gamma24", "ITU-R BT.2020 Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"p3.dci.gamma26", "P3DCI Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"dci.p3.gamma26", "P3DCI Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"p3.d65.gamma26", "P3D65 Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"dci.d65.gamma26", "P3D65 Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"p3.d60.gamma26", "P3D60 Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"dci.d60.gamma26", "P3D60 Color Primaries", "Gamma 2.6 Transfer Characteristic"},
    {"rec2100.d65.hlg", "ITU-R BT.2020 Color Primaries", "Hybrid Log-Gamma OETF Transfer Characteristic"},
    {"rec2100.d65.pq", "ITU-R BT.2020 Color Primaries", "SMPTE ST 2084 Transfer Characteristic"},
};

// The position in this array is the legacy LUT index, 0 to 3. Both LUT conversions rely on that
// order, so reordering the entries would change the meaning of stored items.
const char* const kLutIdentifiers[] = {"zorvmxf_llk_3d_lut_rec709", "zorvmxf_llk_3d_lut_with_cdl_rec709",
                                       "zorvmxf_llk_3d_lut_master", "zorvmxf_llk_3d_lut_with_cdl_master"};

} // namespace

// Translates a legacy index into an encoding. An index without a case is no error: the encoding
// falls back to wide gamut 3 with Kurv3 and the result is still 0.
int32_t zorvmxf_color_space_index_to_color_encoding(uint32_t index, zorvmxf_color_encoding_t* encoding) {
    if (!encoding) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    switch (index) {
    case 0:
        set_encoding(encoding, "ITU-R BT.709 Color Primaries", "ITU-R BT.709 Transfer Characteristic");
        break;
    case 1:
        set_encoding(encoding, "P3D65 Color Primaries", "Gamma 2.6 Transfer Characteristic");
        break;
    case 6:
        set_encoding(encoding, "ITU-R BT.2020 Color Primaries", "SMPTE ST 2084 Transfer Characteristic");
        break;
    case 7:
        set_encoding(encoding, "ITU-R BT.2020 Color Primaries",
                     "Hybrid Log-Gamma OETF Transfer Characteristic");
        break;
    case kIndex2020:
        set_encoding(encoding, "ITU-R BT.2020 Color Primaries", "Gamma 2.6 Transfer Characteristic");
        break;
    default:
        // Index 2 is the regular number of this default encoding, so it arrives here without the
        // warning that unknown numbers get.
        if (index != 2)
            zorvmxf_log(ZORVMXF_LOG_WARNING, "color space index 0x%lx unknown, defaulting to KURV_WIDEGAMUT",
                        static_cast<unsigned long>(index));
        set_encoding(encoding, "ZORV Wide Gamut 3 and D65 White", "ZORV Kurv3");
        break;
    }
    return 0;
}

// The transfer characteristic is looked at first and settles the index, except with gamma 2.6,
// which several colour spaces share; there the primaries decide. Apart from null arguments the
// call succeeds: doubtful combinations lead to a warning and a best guess.
int32_t zorvmxf_color_encoding_to_color_space_index(const zorvmxf_color_encoding_t* e, uint32_t* index) {
    if (!e || !index) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const uint8_t* p = e->primaries_and_white_point;
    const uint8_t* t = e->transfer_function;
    // The format must hold exactly one %s, which takes the text of the primaries label.
    auto warn = [&](const char* format) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, format, zorvmxf_ul_pretty_format(p));
    };
    if (!label_equals(t, "Gamma 2.6 Transfer Characteristic")) {
        // Each transfer characteristic names its colour space; other primaries are warned about, not refused.
        static const struct {
            const char* transfer;
            uint32_t index;
            const char* primaries;
            // Handed to warn as the format string when the primaries differ from the expected
            // ones.
            const char* warning;
        } kByTransfer[] = {
            {"ITU-R BT.709 Transfer Characteristic", 0, "ITU-R BT.709 Color Primaries",
             "unexpected color primaries UL %s with BT.709 transfer characteristic, assuming Rec. "
             "709 anyways"},
            {"Hybrid Log-Gamma OETF Transfer Characteristic", 7, "ITU-R BT.2020 Color Primaries",
             "unexpected color primaries UL %s with HLG OETF transfer characteristic, assuming "
             "2100_HLG anyways"},
            {"SMPTE ST 2084 Transfer Characteristic", 6, "ITU-R BT.2020 Color Primaries",
             "unexpected color primaries UL %s with ST 2084 transfer characteristic, assuming "
             "2100_PQ anyways"},
            {"ZORV Kurv3", 2, "ZORV Wide Gamut 3 and D65 White",
             "unexpected color primaries UL %s with Kurv-V3 transfer characteristic, assuming "
             "KURV_WIDEGAMUT anyways"},
        };
        // The index is set before the primaries are checked. HLG with BT.709 primaries, for
        // example, logs the warning and still yields 7.
        for (const auto& k : kByTransfer) {
            if (label_equals(t, k.transfer)) {
                *index = k.index;
                if (!label_equals(p, k.primaries))
                    warn(k.warning);
                return 0;
            }
        }
        // Copied into a string before the second label is formatted, so the message stays right
        // even if both calls hand out the same buffer.
        std::string primaries = zorvmxf_ul_pretty_format(p);
        zorvmxf_log(ZORVMXF_LOG_WARNING,
                    "unexpected color primaries UL %s and/or transfer characteristic UL %s, assuming "
                    "KURV_WIDEGAMUT as default",
                    primaries.c_str(), zorvmxf_ul_pretty_format(t));
        *index = 2;
        return 0;
    }
    // Of the gamma 2.6 spaces, P3D65 is the one with a small index of its own, 1.
    if (label_equals(p, "P3D65 Color Primaries")) {
        *index = 1;
        return 0;
    }
    // The index form has no number for P3DCI and P3D60, so they become the 2020 index without a
    // warning. Converting that index back gives BT.2020 primaries: the original P3 primaries are
    // lost. Other primaries take the same index but are warned about.
    if (!label_equals(p, "ITU-R BT.2020 Color Primaries") && !label_equals(p, "P3DCI Color Primaries") &&
        !label_equals(p, "P3D60 Color Primaries"))
        warn(
            "unexpected color primaries UL %s with Gamma 2.6 transfer characteristic, assuming 2020 anyways");
    *index = kIndex2020;
    return 0;
}

// Accepts a name with or without the common prefix, so "rec1886" alone is found too. An unknown
// name is refused, unlike an unknown index, and the encoding is then left untouched.
int32_t zorvmxf_color_space_name_to_color_encoding(const char* name, size_t length,
                                                   zorvmxf_color_encoding_t* encoding) {
    if (!name || !encoding) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    // The name may fill its field without a NUL: strnlen stops at the first NUL or at length,
    // whichever comes first.
    std::string text(name, strnlen(name, length));
    const size_t prefix = std::strlen(kPrefix);
    // A text shorter than the prefix compares unequal here, so nothing is erased from it.
    if (text.compare(0, prefix, kPrefix) == 0)
        text.erase(0, prefix);
    // Whole names only: an empty or cut name must not pick a colour space.
    for (const NamedSpace& n : kNames) {
        if (text == n.name) {
            set_encoding(encoding, n.primaries, n.transfer);
            return 0;
        }
    }
    // Shortened to 127 characters, since the name's length can come straight from a file.
    zorvmxf_log(ZORVMXF_LOG_ERROR, "color space name %s unknown", text.substr(0, 127).c_str());
    return ZORVMXF_ERR_INVALID;
}

// Writes the prefixed name without a closing NUL and gives its size in length_out. The capacity of
// out is not passed in: it must hold at least 48 bytes, the 29 of the prefix and the 19 of the
// longest name, "rec2020.d65.gamma24".
int32_t zorvmxf_color_encoding_to_color_space_name(const zorvmxf_color_encoding_t* e, char* out,
                                                   uint32_t* length_out) {
    if (!e || !out || !length_out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const uint8_t* p = e->primaries_and_white_point;
    const uint8_t* t = e->transfer_function;
    // Stays in place for the BT.709 transfer, and also for an unknown transfer, which is logged
    // but not refused.
    const char* name = "rec1886";
    // As with the index form, the transfer alone picks the name unless it is gamma 2.6. The
    // primaries are not checked in this branch.
    if (!label_equals(t, "Gamma 2.6 Transfer Characteristic")) {
        if (label_equals(t, "Hybrid Log-Gamma OETF Transfer Characteristic"))
            name = "rec2100.d65.hlg";
        else if (label_equals(t, "SMPTE ST 2084 Transfer Characteristic"))
            name = "rec2100.d65.pq";
        else if (!label_equals(t, "ITU-R BT.709 Transfer Characteristic"))
            zorvmxf_log(ZORVMXF_LOG_WARNING,
                        "unexpected color primaries UL %s and/or transfer characteristic UL %s, assuming %s "
                        "as default",
                        std::string(zorvmxf_ul_pretty_format(p)).c_str(), zorvmxf_ul_pretty_format(t),
                        "rec1886");
    } else if (label_equals(p, "P3D65 Color Primaries")) {
        name = "p3.d65.gamma26";
    } else if (label_equals(p, "P3DCI Color Primaries")) {
        name = "p3.dci.gamma26";
    } else if (label_equals(p, "P3D60 Color Primaries")) {
        name = "p3.d60.gamma26";
    } else {
        // With gamma 2.6, primaries that are none of the three P3 sets end up here without a
        // warning.
        name = "rec2020.d65.gamma24";
    }
    const std::string full = std::string(kPrefix) + name;
    std::memcpy(out, full.data(), full.size());
    *length_out = static_cast<uint32_t>(full.size());
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// 3D LUT items

uint32_t zorvmxf_zorv_lut_data_offset_get(const uint8_t* item) {
    if (!item)
        return 0;
    // The samples start after the 28 fixed bytes and the name, rounded up to a multiple of 4;
    // adding 31 is 28 plus 3 for the rounding. A name of 43 bytes gives 74, cut to 72, the first
    // multiple of 4 from 28 + 43 = 71 on. The caller must make sure that the item has its 28 fixed
    // bytes.
    return (uint32_t{zorvmxf_be16(item + 26)} + 31) & ~3u;
}

// Unpacks a big-endian legacy LUT item into lut. The caller provides the sample buffer in
// lut->lut_3d_data, whose length is read as its capacity and not changed. An error after the size
// checks leaves lut partly filled.
int32_t zorvmxf_lut3d_legacy_to_rdd55(const uint8_t* item, uint64_t item_length, uint32_t lut_index,
                                      const zorvmxf_color_encoding_t* source, zorvmxf_3d_lut_t* lut) {
    static const char* const fn = "zorvmxf_lut3d_legacy_to_rdd55";
    if (!item || !source || !lut) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Needed before the fields at 24 and 26, and the offset worked out from them, can be read.
    if (item_length < 28)
        return ZORVMXF_ERR_INVALID;
    const uint16_t n = zorvmxf_be16(item + 24);
    const uint16_t nameLength = zorvmxf_be16(item + 26);
    const uint64_t offset = zorvmxf_zorv_lut_data_offset_get(item);
    // Sizes in 64 bits and checked against the item: a mesh count from the file must not reach past it.
    const uint64_t values = uint64_t{n} * n * n * 3;
    // Two bounds are needed: the first for the name, the second for the padding and the samples. A
    // mesh of 33 means 33 x 33 x 33 x 3 = 107811 values, so 215622 bytes after the offset.
    if (28 + uint64_t{nameLength} > item_length || n > 256 || offset + values * 2 > item_length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: LUT item of %llu bytes too small for mesh %u", fn,
                    static_cast<unsigned long long>(item_length), n);
        return ZORVMXF_ERR_INVALID;
    }
    lut->scaling_factor = zorvmxf_be32(item + 12);
    // The gain and offset are floats kept as big-endian bit patterns; the copy through an integer
    // moves the bits without a numeric conversion.
    uint32_t bits = zorvmxf_be32(item + 16);
    std::memcpy(&lut->normalization_gain, &bits, 4);
    bits = zorvmxf_be32(item + 20);
    std::memcpy(&lut->normalization_offset, &bits, 4);
    lut->mesh_points_per_channel = n;
    zorvmxf_ul_from_item_name_get(lut->data_layout,
                                  "Interleaved 16-Bit Little-Endian RGB Blue Changes Fastest");
    // The name in the item need not end in a NUL; nameLength limits the read and was checked
    // against the item above.
    const int32_t r = zorvmxf_color_space_name_to_color_encoding(reinterpret_cast<const char*>(item + 28),
                                                                 nameLength, &lut->target_color_encoding);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "failed to map target color space: %ld / %s", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    // The item names just its target colour space, so the source encoding has to come from the
    // caller.
    lut->source_color_encoding = *source;
    lut->identifier_present = 0;
    // An index of 4 or more has no identifier text. The conversion goes on without one, as it does
    // when the text can't be converted.
    if (lut_index < 4) {
        const int32_t c = zorvmxf_cstr_ascii_to_utf16(kLutIdentifiers[lut_index], &lut->identifier);
        if (c == 0)
            lut->identifier_present = 1;
        else
            zorvmxf_log(ZORVMXF_LOG_ERROR, "conversion of LUT 3D identifier failed: %ld (%s)",
                        static_cast<long>(c), zorvmxf_strerror(c));
    }
    // Checked after the mesh count is stored, so on ZORVMXF_ERR_NO_SPACE a caller can size the
    // buffer from mesh_points_per_channel: the cube of the count times 6 bytes.
    if (!lut->lut_3d_data.data || lut->lut_3d_data.length < values * 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: buffer size %lu too small for  %lu bytes of 3D LUT", fn,
                    static_cast<unsigned long>(lut->lut_3d_data.length),
                    static_cast<unsigned long>(values * 2));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Swaps the two bytes of each sample, from big-endian in the item to the little-endian order
    // that the data layout label above promises: 12 34 becomes 34 12.
    for (uint64_t i = 0; i < values; ++i) {
        lut->lut_3d_data.data[2 * i] = item[offset + 2 * i + 1];
        lut->lut_3d_data.data[2 * i + 1] = item[offset + 2 * i];
    }
    return 0;
}

// Builds the legacy item from an RDD 55 LUT. The header is written before the identifier, layout
// and sample buffer are checked, so after an error the item's content must not be used. The source
// encoding has no place in the item and is dropped.
int32_t zorvmxf_lut3d_rdd55_to_legacy(const zorvmxf_3d_lut_t* lut, uint32_t* lut_index, uint8_t* item,
                                      uint64_t item_size) {
    static const char* const fn = "zorvmxf_lut3d_rdd55_to_legacy";
    if (!lut || !lut_index || !item) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Large enough for the 48 bytes of the longest name; the name comes back without a NUL, so
    // nameLength has to be carried along.
    char name[64];
    uint32_t nameLength = 0;
    if (zorvmxf_color_encoding_to_color_space_name(&lut->target_color_encoding, name, &nameLength) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "failed to map target color space: %ld / %s",
                    static_cast<long>(ZORVMXF_ERR_PARAM), zorvmxf_strerror(ZORVMXF_ERR_PARAM));
        return ZORVMXF_ERR_PARAM;
    }
    const uint64_t n = lut->mesh_points_per_channel;
    const uint64_t values = n * n * n * 3;
    // Same rounding as zorvmxf_zorv_lut_data_offset_get, which has to find the samples again from
    // the name length alone.
    const uint64_t offset = (uint64_t{nameLength} + 31) & ~uint64_t{3};
    if (offset + values * 2 > item_size)
        return ZORVMXF_ERR_NO_SPACE;
    // Clears the header and the name area up to the samples, so the padding bytes after the name
    // are zero.
    std::memset(item, 0, offset);
    // Counts the fixed fields and the name but not the padding. It is stored little-endian, unlike
    // the fields from offset 12 on, which are big-endian.
    const uint32_t header = 28 + nameLength;
    item[0] = static_cast<uint8_t>(header);
    item[1] = static_cast<uint8_t>(header >> 8);
    item[2] = static_cast<uint8_t>(header >> 16);
    item[3] = static_cast<uint8_t>(header >> 24);
    std::memcpy(item + 4, "KOLK", 4); // "KLOK" stored byte-reversed
    const uint8_t one[4] = {1, 0, 0, 0};
    std::memcpy(item + 8, one, 4);
    zorvmxf_put_be32(item + 12, lut->scaling_factor);
    uint32_t bits;
    std::memcpy(&bits, &lut->normalization_gain, 4);
    zorvmxf_put_be32(item + 16, bits);
    std::memcpy(&bits, &lut->normalization_offset, 4);
    zorvmxf_put_be32(item + 20, bits);
    zorvmxf_put_be16(item + 24, lut->mesh_points_per_channel);
    zorvmxf_put_be16(item + 26, static_cast<uint16_t>(nameLength));
    std::memcpy(item + 28, name, nameLength);
    // The legacy form needs an index, and the identifier is its sole source here, so a LUT without
    // one can't be converted.
    if (!lut->identifier_present) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "conversion requires LUT identifier");
        return ZORVMXF_ERR_INVALID;
    }
    // The copy at the end just swaps bytes and keeps the order of the samples, so a LUT in another
    // layout would come out scrambled.
    if (!label_equals(lut->data_layout, "Interleaved 16-Bit Little-Endian RGB Blue Changes Fastest")) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "LUT data layout incorrect");
        return ZORVMXF_ERR_INVALID;
    }
    char identifier[257];
    const int32_t c = zorvmxf_utf16_to_cstr_ascii(&lut->identifier, identifier, sizeof identifier);
    if (c < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "conversion of LUT 3D identifier failed: %ld (%s)",
                    static_cast<long>(c), zorvmxf_strerror(c));
        return ZORVMXF_ERR_INVALID;
    }
    // 4 is one past the last identifier and stands for no match.
    uint32_t index = 4;
    for (uint32_t i = 0; i < 4; ++i)
        if (std::strcmp(identifier, kLutIdentifiers[i]) == 0)
            index = i;
    if (index == 4) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "unknown LUT 3D identifier: %s", identifier);
        return ZORVMXF_ERR_INVALID;
    }
    *lut_index = index;
    // lut_index is already set when this check fails; the return value, not the index, tells
    // whether the item is complete.
    if (!lut->lut_3d_data.data || lut->lut_3d_data.length < values * 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: buffer size %lu too small for  %lu bytes of 3D LUT", fn,
                    static_cast<unsigned long>(lut->lut_3d_data.length),
                    static_cast<unsigned long>(values * 2));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Back to big-endian samples, the mirror of the loop in zorvmxf_lut3d_legacy_to_rdd55.
    for (uint64_t i = 0; i < values; ++i) {
        item[offset + 2 * i] = lut->lut_3d_data.data[2 * i + 1];
        item[offset + 2 * i + 1] = lut->lut_3d_data.data[2 * i];
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Look note and aspect ratio

int32_t zorvmxf_look_file_information_to_rdd55(const uint8_t* item, uint64_t length,
                                               zorvmxf_color_processing_t* cp) {
    static const char* const fn = "zorvmxf_look_file_information_to_rdd55";
    // A null item is accepted when the length is 0, which stands for no look information.
    if (!cp || (!item && length != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Set ahead of the length checks, so the scene encoding is filled in even when there is no
    // note or the item is too short.
    set_encoding(&cp->scene_color_encoding, "ZORV Wide Gamut 3 and D65 White", "ZORV Kurv3");
    cp->look_note_present = 0;
    if (length == 0) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no look file information, marking look note as empty", fn);
        return 0;
    }
    if (length < 76) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: data size %lu too small", fn, static_cast<unsigned long>(length));
        return ZORVMXF_ERR_INVALID;
    }
    // The note's length is a big-endian word at 74 and its text starts at 76, which is why an item
    // needs at least 76 bytes.
    uint64_t note = zorvmxf_be16(item + 74);
    if (note == 0)
        return 0;
    if (note >= 256) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: look note length %lu too big, cutting to %lu", fn,
                    static_cast<unsigned long>(note), 255UL);
        note = 255;
    }
    // The note's bytes must be in the item.
    note = std::min<uint64_t>(note, length - 76);
    // The item's text has no sure NUL, so it is copied into a string first. The conversion takes
    // c_str(), so a NUL inside the note ends it early.
    const std::string text(reinterpret_cast<const char*>(item + 76), note);
    const int32_t r = zorvmxf_cstr_ascii_to_utf16(text.c_str(), &cp->look_note);
    // An unreadable note is logged but costs just the note: the result stays 0 and
    // look_note_present stays 0.
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of look note failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return 0;
    }
    cp->look_note_present = 1;
    return 0;
}

// On success the result is the length of the item in bytes, not 0: 76 without a note, or 76 plus
// the note's length. Just the note text is written, without a NUL; the 76 bytes before it stay as
// the caller set them.
int32_t zorvmxf_rdd55_to_look_file_information(const zorvmxf_color_processing_t* cp, uint8_t* item,
                                               uint64_t size) {
    static const char* const fn = "zorvmxf_rdd55_to_look_file_information";
    if (!cp || !item) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (size < 76) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: data size %lu too small", fn, static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    if (!cp->look_note_present)
        return 76;
    char note[257];
    const int32_t r = zorvmxf_utf16_to_cstr_ascii(&cp->look_note, note, sizeof note);
    // A note that can't be converted, or doesn't fit below, is left out and the item ends after
    // its fixed part.
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of look note failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return 76;
    }
    const size_t length = std::strlen(note);
    if (76 + length > size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: look note length %lu too big", fn,
                    static_cast<unsigned long>(length));
        return 76;
    }
    std::memcpy(item + 76, note, length);
    return static_cast<int32_t>(76 + length);
}

// Multiplies the pixel aspect at 196 by the width at 44 over the height at 48 and reduces the
// fraction. A pixel aspect of 1.0 with 1920 x 1080 gives 192000 / 108000, and the common divisor
// 12000 brings that to 16 / 9.
int32_t zorvmxf_aspect_ratio_from_4k_legacy(const uint8_t* header, zorvmxf_rational* out) {
    if (!header || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    auto le32 = [&](size_t at) {
        return uint32_t(header[at]) | (uint32_t(header[at + 1]) << 8) | (uint32_t(header[at + 2]) << 16) |
               (uint32_t(header[at + 3]) << 24);
    };
    float pixelAspect;
    const uint32_t bits = le32(196);
    std::memcpy(&pixelAspect, &bits, 4);
    // The pixel aspect is cut to two decimals to work in whole numbers, so 1.255 counts as 125
    // hundredths; the denominator carries the same factor of 100.
    const uint64_t num = static_cast<uint64_t>(static_cast<int64_t>(pixelAspect * 100.0f)) * le32(44);
    const uint64_t den = uint64_t{le32(48)} * 100;
    uint64_t a = num, b = den;
    // Euclid's algorithm; when b reaches 0, a holds the greatest common divisor.
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    // The divisor is 0 just when both products are 0, and the divisions below can't be done then.
    if (a == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid divisor.", __func__);
        return ZORVMXF_ERR_INVALID;
    }
    out->num = static_cast<int32_t>(num / a);
    out->den = static_cast<uint32_t>(den / a);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The legacy camera header against the picture essence descriptor

namespace {

// Puts the value together byte by byte, so it works at unaligned offsets and on machines of either
// byte order. The caller must keep at + 4 inside the header.
uint32_t hdr_le32(const uint8_t* h, size_t at) {
    return uint32_t(h[at]) | (uint32_t(h[at + 1]) << 8) | (uint32_t(h[at + 2]) << 16) |
           (uint32_t(h[at + 3]) << 24);
}
uint16_t hdr_le16(const uint8_t* h, size_t at) {
    return static_cast<uint16_t>(h[at] | (h[at + 1] << 8));
}
float hdr_float(const uint8_t* h, size_t at) {
    const uint32_t bits = hdr_le32(h, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// Writes the low byte first, matching hdr_le32.
void hdr_put32(uint8_t* h, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        h[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void hdr_put16(uint8_t* h, size_t at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
}

// What a legacy camera type number implies for the descriptor: labels, sensor name and sensor
// measures that the header does not carry itself.
struct CameraType {
    uint32_t type;
    const char* dataSet;
    const char* sensor;
    float pitch, width, height;
    // Picks the scene encoding: 4 for wide gamut 4 with Kurv4, otherwise wide gamut 3 with Kurv3.
    int colour;             // 3 or 4
    const char* generation; // null: decided by the header's value at 236
};

// The type numbers must be unique. Types 4 and 5 have equal values, so the way back can't tell
// them apart and writes 5. Types 3 and 11 share a sensor name and are told apart there by the
// processing model.
const CameraType kCameras[] = {
    {2, "Colorimetric Data Set S3RevC", "SENVA III", 8.25f, 28.25f, 18.17f, 3, nullptr},
    {3, "Colorimetric Data Set S3Z", "SENVA III S3Z", 8.25f, 54.12f, 25.58f, 3,
     "Image Processing Generation 2"},
    {4, "Colorimetric Data Set S3RevC-FSND", "SENVA III", 8.25f, 28.25f, 18.17f, 3,
     "Image Processing Generation 2"},
    {5, "Colorimetric Data Set S3RevC-FSND", "SENVA III", 8.25f, 28.25f, 18.17f, 3,
     "Image Processing Generation 2"},
    {8, "Colorimetric Data Set S2Z", "SENVA III S2Z", 8.25f, 36.7f, 25.54f, 3,
     "Image Processing Generation 2"},
    {9, "Colorimetric Data Set S2Z-FSND", "SENVA III S2Z", 8.25f, 36.7f, 25.54f, 3,
     "Image Processing Generation 2"},
    {10, "Colorimetric Data Set S4-FSND", "SENVA IV 4:3", 6.075f, 27.99f, 19.22f, 4,
     "Image Processing Generation 3"},
    {11, "Colorimetric Data Set Camera Specific", "SENVA III S3Z", 8.25f, 54.12f, 25.58f, 4,
     "Image Processing Generation 3"},
};

} // namespace

// Fills the descriptor and its three subdescriptors, which the caller must have attached. Some
// members are set in just one branch, so the caller should hand in initialised structures. An
// error found after the camera lookup leaves the descriptor partly filled.
int32_t zorvmxf_4k_to_rdd55_descriptor(const uint8_t* h, int32_t prores,
                                       zorvmxf_picture_essence_descriptor_t* d) {
    static const char* const fn = "zorvmxf_4k_to_rdd55_descriptor";
    if (!h || !d || !d->clip_subdescriptor || !d->image_essence_processing_subdescriptor ||
        !d->texture_processing_subdescriptor) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (hdr_le32(h, 12) != 3) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header has invalid version %lu", fn,
                    static_cast<unsigned long>(hdr_le32(h, 12)));
        return ZORVMXF_ERR_INVALID;
    }
    // Read little-endian, this value means that the bytes 12 34 56 78 stand in the header. Another
    // order would make the offsets below deliver swapped numbers.
    if (hdr_le32(h, 4) != 0x78563412) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header has invalid byte order 0x%lx", fn,
                    static_cast<unsigned long>(hdr_le32(h, 4)));
        return ZORVMXF_ERR_INVALID;
    }
    if (std::memcmp(h, "ZORV", 4) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header has invalid magic 0x%lx", fn,
                    static_cast<unsigned long>(hdr_le32(h, 0)));
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t type = hdr_le32(h, 356);
    const CameraType* camera = nullptr;
    for (const CameraType& c : kCameras)
        if (c.type == type)
            camera = &c;
    // The table is the list of supported cameras; without a row there are no sensor values or
    // labels to fill in.
    if (!camera) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle camera type 0x%lx", fn,
                    static_cast<unsigned long>(type));
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_clip_subdescriptor_t* clip = d->clip_subdescriptor;
    zorvmxf_picture_essence_processing_subdescriptor_t* p = d->image_essence_processing_subdescriptor;
    zorvmxf_texture_processing_subdescriptor_t* t = d->texture_processing_subdescriptor;
    zorvmxf_sensor_characteristics_t& sc = clip->sensor_characteristics;
    zorvmxf_color_processing_t& cp = clip->color_processing;

    sc.pixel_pitch = camera->pitch;
    sc.dimensions.width = camera->width;
    sc.dimensions.height = camera->height;
    int32_t r = zorvmxf_cstr_ascii_to_utf16(camera->sensor, &sc.sensor_name);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "conversion of sensor name failed: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    zorvmxf_ul_from_item_name_get(p->colorimetric_data_set_identifier, camera->dataSet);
    const char* generation = camera->generation;
    // Just type 2 has no fixed generation; for it the value at 236 decides, with 2 for generation
    // 2 and other values for generation 1.
    if (!generation)
        generation =
            hdr_le32(h, 236) == 2 ? "Image Processing Generation 2" : "Image Processing Generation 1";
    zorvmxf_ul_from_item_name_get(p->image_processing_model, generation);

    const int32_t checksumType = static_cast<int32_t>(hdr_le32(h, 308));
    // -1, four bytes of 0xFF, marks an unset checksum type. The present flag is then left as the
    // caller had it.
    if (checksumType != -1) {
        clip->image_checksum_type_present = 1;
        clip->image_checksum_type = static_cast<uint8_t>(checksumType & 0xff);
    }
    if (prores) {
        zorvmxf_ul_from_item_name_get(p->subdescriptor_ul, "Picture Essence Processing SubDescriptor");
    } else {
        zorvmxf_ul_from_item_name_get(p->subdescriptor_ul,
                                      "ZORVRAW Picture Essence Processing SubDescriptor");
        // Has to come after the header's own checksum type was read: type 1 is filled in just when
        // none is present, and for ZORVRAW alone.
        if (!clip->image_checksum_type_present) {
            clip->image_checksum_type_present = 1;
            clip->image_checksum_type = 1;
        }
    }
    if (camera->colour == 4)
        set_encoding(&cp.scene_color_encoding, "ZORV Wide Gamut 4 and D65 White", "ZORV Kurv4");
    else
        set_encoding(&cp.scene_color_encoding, "ZORV Wide Gamut 3 and D65 White", "ZORV Kurv3");

    const uint16_t left = hdr_le16(h, 76), top = hdr_le16(h, 78);
    // 0xFFFF marks an unset offset and becomes 0, so it does not come back as 0xFFFF when the
    // descriptor is written to a header again.
    sc.acquisition_rectangle.left_offset = left == 0xFFFF ? 0 : left;
    sc.acquisition_rectangle.top_offset = top == 0xFFFF ? 0 : top;
    sc.acquisition_rectangle.width = static_cast<uint16_t>(hdr_le32(h, 60) & 0xffff);
    sc.acquisition_rectangle.height = static_cast<uint16_t>(hdr_le32(h, 64) & 0xffff);
    sc.sensor_user_pixel_mask_active = hdr_le32(h, 2076) == 1 ? 1 : 0;

    cp.white_balance_applied = hdr_le32(h, 112) != 0 ? 1 : 0;
    // Slope, offset and power are three runs of three floats, at 256, 268 and 280; the green
    // slope, for example, is at 256 + 4 = 260. The saturation stands just before them, at 252.
    for (int i = 0; i < 3; ++i) {
        cp.cdl_slope[i] = hdr_float(h, 256 + 4 * i);
        cp.cdl_offset[i] = hdr_float(h, 268 + 4 * i);
        cp.cdl_power[i] = hdr_float(h, 280 + 4 * i);
    }
    cp.cdl_saturation = hdr_float(h, 252);
    // The name field has 32 bytes and may be full, without a NUL, so the length is limited before
    // a string is made.
    const std::string lookName(reinterpret_cast<const char*>(h + 204),
                               strnlen(reinterpret_cast<const char*>(h + 204), 32));
    r = zorvmxf_cstr_ascii_to_utf16(lookName.c_str(), &cp.look_file_name);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "conversion of look file name failed: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    // An empty name is converted as well but reported as absent.
    cp.look_file_name_present = lookName.empty() ? 0 : 1;

    // The value at 2520 chooses between the two kinds of texture subdescriptor. The noise
    // reduction strength is filled in for Gen1 alone, texture_applied for Gen2 alone.
    if (hdr_le32(h, 2520) == 2) {
        zorvmxf_ul_from_item_name_get(t->subdescriptor_ul, "Texture Gen2 Processing SubDescriptor");
        t->texture_applied = prores ? 1 : 0;
    } else {
        zorvmxf_ul_from_item_name_get(t->subdescriptor_ul, "Texture Gen1 Processing SubDescriptor");
        const float strength = hdr_float(h, 2524);
        // Both ends of the range count as valid. A NaN fails the comparisons and so is treated as
        // absent, like a value out of range.
        if (strength >= 1.0f && strength <= 3.5f) {
            t->gen1.noise_reduction_strength = strength;
            t->gen1.noise_reduction_strength_present = 1;
        } else {
            t->gen1.noise_reduction_strength_present = 0;
        }
    }
    t->temporal_processing_applied = hdr_le32(h, 2528) == 1 ? 1 : 0;
    t->burst_noise_reduction_applied = hdr_le32(h, 2536) == 1 ? 1 : 0;

    // Bit 4 is flop and bit 8 is flip, so a value of 12 sets both. The two present flags are set
    // even when the bits are clear, as the header does state an orientation.
    const uint32_t flags = hdr_le32(h, 200);
    p->flip_present = 1;
    p->flop_present = 1;
    p->flop = (flags & 4) ? 1 : 0;
    p->flip = (flags & 8) ? 1 : 0;
    return 0;
}

// Writes descriptor values into a header that the caller provides; what has no line here, such as
// the CDL values from 252 on, keeps its bytes. Start from a valid header, not from raw memory.
// When the sensor or data set is refused, the magic, byte order and version are already written.
int32_t zorvmxf_rdd55_descriptor_to_4k(const zorvmxf_picture_essence_descriptor_t* d, uint8_t* h) {
    static const char* const fn = "zorvmxf_rdd55_descriptor_to_4k";
    if (!d || !h || !d->clip_subdescriptor || !d->image_essence_processing_subdescriptor) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const zorvmxf_clip_subdescriptor_t* clip = d->clip_subdescriptor;
    const zorvmxf_picture_essence_processing_subdescriptor_t* p = d->image_essence_processing_subdescriptor;
    const zorvmxf_sensor_characteristics_t& sc = clip->sensor_characteristics;
    const zorvmxf_color_processing_t& cp = clip->color_processing;
    std::memcpy(h, "ZORV", 4);
    hdr_put32(h, 4, 0x78563412);
    hdr_put32(h, 12, 3);

    char sensor[257];
    const int32_t c = zorvmxf_utf16_to_cstr_ascii(&sc.sensor_name, sensor, sizeof sensor);
    if (c < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of sensor name failed: %ld (%s)", fn,
                    static_cast<long>(c), zorvmxf_strerror(c));
        return ZORVMXF_ERR_INVALID;
    }
    const uint8_t* set = p->colorimetric_data_set_identifier;
    int64_t type = -1;
    // Set when the camera type can't be settled and the type already in the header should stand.
    bool leave = false;
    auto no_set = [&]() {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no matching colorimetric data set", fn);
        return ZORVMXF_ERR_INVALID;
    };
    // The sensor name narrows the choice and the data set label, or for one sensor the processing
    // model, settles the type. The names must match kCameras letter for letter.
    if (std::strcmp(sensor, "SENVA III") == 0) {
        if (label_equals(set, "Colorimetric Data Set S3RevC"))
            type = 2;
        else if (label_equals(set, "Colorimetric Data Set S3RevC-FSND"))
            type = 5;
        else
            return no_set();
    } else if (std::strcmp(sensor, "SENVA III S3Z") == 0) {
        // Types 3 and 11 use the same sensor and differ in generation. With another generation
        // neither fits, and the header keeps its type instead of the call failing.
        if (label_equals(p->image_processing_model, "Image Processing Generation 3"))
            type = 11;
        else if (label_equals(p->image_processing_model, "Image Processing Generation 2"))
            type = 3;
        else
            leave = true;
    } else if (std::strcmp(sensor, "SENVA III S2Z") == 0) {
        if (label_equals(set, "Colorimetric Data Set S2Z"))
            type = 8;
        else if (label_equals(set, "Colorimetric Data Set S2Z-FSND"))
            type = 9;
        else
            return no_set();
    } else if (std::strcmp(sensor, "SENVA IV 4:3") == 0) {
        // One camera type has this sensor, so its data set label is not checked.
        type = 10;
    } else {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle sensor '%s'", fn, sensor);
        return ZORVMXF_ERR_INVALID;
    }
    if (!leave)
        hdr_put32(h, 356, static_cast<uint32_t>(type));

    hdr_put16(h, 76, sc.acquisition_rectangle.left_offset);
    hdr_put16(h, 78, sc.acquisition_rectangle.top_offset);
    // The low 16 bits go to 60 and 61, byte 62 is cleared and byte 63 is kept; the same holds for
    // the height at 64. Reading takes just the low 16 bits of both.
    hdr_put16(h, 60, sc.acquisition_rectangle.width);
    h[62] = 0;
    hdr_put16(h, 64, sc.acquisition_rectangle.height);
    h[66] = 0;
    if (clip->image_checksum_type_present)
        hdr_put32(h, 308, clip->image_checksum_type);
    hdr_put32(h, 44, d->display_width);
    hdr_put32(h, 48, d->display_height);
    if (cp.look_file_name_present) {
        char name[257];
        // If the name can't be converted, the one in the header stays. A name of 32 characters or
        // more fills the field without a NUL, which the reading side allows for.
        if (zorvmxf_utf16_to_cstr_ascii(&cp.look_file_name, name, sizeof name) >= 0) {
            std::memset(h + 204, 0, 32);
            std::memcpy(h + 204, name, std::min<size_t>(std::strlen(name), 32));
        }
    }
    hdr_put32(h, 112, cp.white_balance_applied);
    if (p->flip_present || p->flop_present) {
        // The bits are added to the flags already in the header, so the other bits at 200 survive.
        uint32_t flags = hdr_le32(h, 200);
        if (p->flop_present && p->flop)
            flags |= 4;
        if (p->flip_present && p->flip)
            flags |= 8;
        hdr_put32(h, 200, flags);
    }
    // A descriptor without display size or aspect ratio has no pixel aspect to give; the header keeps its
    // own.
    const double below = double(d->display_width) * d->aspect_ratio.den;
    if (below != 0.0) {
        // Inverse of zorvmxf_aspect_ratio_from_4k_legacy: 1920 x 1080 with 16 / 9 gives 1080 x 16
        // / (1920 x 9) = 1.0. Working in double keeps large sizes from overflowing.
        const float aspect = static_cast<float>(double(d->display_height) * d->aspect_ratio.num / below);
        uint32_t bits;
        std::memcpy(&bits, &aspect, 4);
        hdr_put32(h, 196, bits);
    }
    return 0;
}

// Points into the header, so the result lives as long as the header does. 0xFF in the first byte
// marks the field at 1723 as unused, and the one at 1688 is taken instead. The name may lack a
// NUL; use zorvmxf_4k_camera_clip_name_size for its limit.
const uint8_t* zorvmxf_4k_camera_clip_name_ptr(const uint8_t* h) {
    if (!h)
        return nullptr;
    return h[1723] != 0xFF ? h + 1723 : h + 1688;
}

// Tests the same byte as the pointer function, so the two agree while the header is unchanged. A
// null header gives 24, although there is no name to read then.
uint32_t zorvmxf_4k_camera_clip_name_size(const uint8_t* h) {
    return h && h[1723] != 0xFF ? 34 : 24;
}

// Same scheme for the reel name: 11 bytes at 1712, ending right before the clip name at 1723, or 8
// bytes at 1272 when the first byte is 0xFF.
const uint8_t* zorvmxf_4k_reel_name_ptr(const uint8_t* h) {
    if (!h)
        return nullptr;
    return h[1712] != 0xFF ? h + 1712 : h + 1272;
}

// The field size that goes with zorvmxf_4k_reel_name_ptr, not the length of the text; a null
// header gives 8.
uint32_t zorvmxf_4k_reel_name_size(const uint8_t* h) {
    return h && h[1712] != 0xFF ? 11 : 8;
}
