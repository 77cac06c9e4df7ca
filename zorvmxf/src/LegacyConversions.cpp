// Conversions between the maker's legacy codes and their RDD 55 forms: the Bayer pattern code and the CFA
// layout label.
#include "ReadState.h"

#include <cstring>

namespace {

struct BayerLabel {
    char code[5];
    const char* label;
};

const BayerLabel kBayer[] = {
    {"GRBG", "CFA Order Green, Red, Blue, Green"}, {"GBRG", "CFA Order Green, Blue, Red, Green"},
    {"RGGB", "CFA Order Red, Green, Green, Blue"}, {"BGGR", "CFA Order Blue, Green, Green, Red"},
    {"MONO", "CFA Order None"},
};

uint32_t codeOf(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint8_t(text[3]);
}

} // namespace

void zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(uint32_t code, uint8_t* label_out)
{
    if (!label_out) {
        ZORVMXF_NULL_ARG(__func__);
        return;
    }
    for (const BayerLabel& b : kBayer) {
        if (codeOf(b.code) == code) {
            zorvmxf_ul_from_item_name_get(label_out, b.label);
            return;
        }
    }
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid bayer pattern value 0x%08lx, using default", __func__,
                static_cast<unsigned long>(code));
    zorvmxf_ul_from_item_name_get(label_out, "CFA Order Blue, Green, Green, Red");
}

int32_t zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(const uint8_t* label, uint32_t* code_out)
{
    if (!label || !code_out) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    for (const BayerLabel& b : kBayer) {
        uint8_t ul[16];
        if (zorvmxf_ul_from_item_name_get(ul, b.label) == 0 && std::memcmp(ul, label, 16) == 0) {
            *code_out = codeOf(b.code);
            return 0;
        }
    }
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid bayer pattern UL", __func__);
    return -9;
}
