// Supported target colour spaces and the colour-space text in both directions.
#include <gtest/gtest.h>

#include "Logger.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"

#include <string>
#include <vector>

using namespace QorLib;
using Processing::ColorSpace;
namespace Supported = QorLib::Sdk::SupportedColorSpaces;

namespace {

ColorSpace cs(int p, int w, int t) {
    return {static_cast<Processing::Primaries>(p), static_cast<Processing::WhitePoint>(w),
            static_cast<Processing::TransferCurve>(t)};
}

struct Entry {
    ColorSpace (*accessor)();
    ColorSpace values;
    const char* text;
    bool hdr;
};

const Entry kTable[] = {
    {Supported::ap0_d60_linear, cs(1, 1, 4), "AP0/D60/linear", false},
    {Supported::gmx3_d65_linear, cs(2, 2, 4), "GMX3/D65/linear", false},
    {Supported::gmx4_d65_linear, cs(3, 2, 4), "GMX4/D65/linear", false},
    {Supported::gmx3_d65_kurv3, cs(2, 2, 5), "GMX3/D65/Kurv3", false},
    {Supported::gmx4_d65_kurv4, cs(3, 2, 6), "GMX4/D65/Kurv4", false},
    {Supported::rec709_d65_bt1886, cs(6, 2, 1), "Rec.709/D65/BT.1886", false},
    {Supported::rec2020_d65_bt1886, cs(5, 2, 1), "Rec.2020/D65/BT.1886", false},
    {Supported::rec2020_d65_pq, cs(5, 2, 7), "Rec.2020/D65/PQ", true},
    {Supported::rec2020_d65_hlg, cs(5, 2, 3), "Rec.2020/D65/HLG", true},
    {Supported::p3_dci_dci, cs(4, 3, 2), "P3/DCI/DCI", false},
    {Supported::p3_d65_dci, cs(4, 2, 2), "P3/D65/DCI", false},
    {Supported::p3_d60_dci, cs(4, 1, 2), "P3/D60/DCI", false},
    {Supported::p3_d65_pq, cs(4, 2, 7), "P3/D65/PQ", true},
};

class CountingListener : public ILogListener {
public:
    void log(LogLevel, const char* message, const char*, std::int32_t) override {
        messages.emplace_back(message);
    }
    std::vector<std::string> messages;
};

std::string errorOf(std::string_view text) {
    try {
        fromString<ColorSpace>(text);
    } catch (const ErrorValue& e) {
        return e.msg();
    }
    return "<no error>";
}

} // namespace

TEST(ColorSpaceTest, ThirteenSupportedSpacesInOrderWithTextsAndHdrFlags) {
    CountingListener listener;
    setGlobalLogListener(&listener);
    const auto list = Supported::list();
    ASSERT_EQ(list.size(), std::size(kTable));
    EXPECT_EQ(list.data(), Supported::list().data());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = kTable[i];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(list[i], e.values);
        EXPECT_EQ(e.accessor(), e.values);
        EXPECT_TRUE(Supported::match(e.values));
        EXPECT_EQ(Supported::isHdr(e.values), e.hdr);
        EXPECT_EQ(toString(e.values), e.text);
        EXPECT_EQ(fromString<ColorSpace>(e.text), e.values);
        const Processing::SceneColorEncoding scene = fromString<Processing::SceneColorEncoding>(e.text);
        EXPECT_EQ(toString(scene), e.text);
    }
    EXPECT_TRUE(listener.messages.empty()); // the texts users give need no fallback
    setGlobalLogListener(nullptr);
}

TEST(ColorSpaceTest, UnsupportedSpacesDoNotMatchAndHaveNoHdrAnswer) {
    EXPECT_FALSE(Supported::match(cs(0, 0, 0)));
    EXPECT_FALSE(Supported::match(cs(5, 1, 7)));
    try {
        Supported::isHdr(cs(5, 1, 7));
        FAIL();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_STREQ(e.msg(), "Colorspace Rec.2020/D60/PQ is not supported.");
    }
    try {
        Supported::isHdr(cs(9, 1, 7)); // no text for the primaries
        FAIL();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
    }
}

TEST(ColorSpaceTest, TextParsingSplitsAtTheFirstTwoSlashes) {
    const std::string format =
        "'. ColorSpace string must be in format 'colorPrimaries/whitePoint/transferCurve'.";
    for (const char* bad : {"", "Rec.709", "Rec.709/", "Rec.709/D65", "Rec.709/D65/", "//"})
        EXPECT_EQ(errorOf(bad), std::string("Invalid ColorSpace string '") + bad + format) << bad;
    EXPECT_EQ(toString(cs(0, 0, 0)), "//");
    EXPECT_EQ(fromString<ColorSpace>("/D65/PQ"), cs(0, 2, 7));
    EXPECT_EQ(fromString<ColorSpace>("P3//PQ"), cs(4, 0, 7));
    // Everything after the second slash is the transfer curve, so this fails on that part.
    EXPECT_EQ(errorOf("P3/D65/PQ/x"),
              "ToString() fails for invalid value: Input JSON does not conform to schema!");
    // The first failing part ends the conversion.
    EXPECT_EQ(errorOf("XYZ/D99/PQ"),
              "ToString() fails for invalid value: Input JSON does not conform to schema!");
}
