// Base64 over the MXF library's routines.
#include "Utils/Base64.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QorLib;

namespace {
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
} // namespace

TEST(Base64Test, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(encodeBase64(bytes(plain)), encoded) << plain;
        EXPECT_EQ(decodeBase64(encoded), bytes(plain)) << encoded;
    }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
    std::vector<std::uint8_t> data(256 * 3 + 1);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const auto text = encodeBase64(data);
    EXPECT_EQ(text.size(), 4 * ((data.size() + 2) / 3));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(decodeBase64(text), data);
}

TEST(Base64Test, LengthNotMultipleOfFourIsInvalidFormat) {
    for (const std::string text : {"A", "AQI", "AQIDB"}) {
        try {
            decodeBase64(text);
            FAIL() << text;
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_FORMAT);
            EXPECT_STREQ(e.msg(), "Base64: Input data size is not a multiple of 4.");
        }
    }
}

TEST(Base64Test, CharactersOutsideAlphabetAreSkipped) {
    EXPECT_EQ(decodeBase64("Zm9v Yg="), bytes("foob"));
    EXPECT_EQ(decodeBase64("Zm9vYmE\n"), bytes("fooba"));
}
