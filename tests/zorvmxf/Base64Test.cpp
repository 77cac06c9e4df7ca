// Base64 coding: RFC 4648 vectors, padding, no line breaks on long input, lenient decoding.
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '?');
    int count = -1;
    EXPECT_EQ(zorvmxf_encode_base64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), out.data(), &count),
              0);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    return out;
}

std::string decode(const std::string& text, size_t room) {
    std::string out(room, '\0');
    int count = -1;
    EXPECT_EQ(zorvmxf_decode_base64(reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()), out.data(), &count),
              0);
    out.resize(static_cast<size_t>(count));
    return out;
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(encode(plain), coded) << plain;
        EXPECT_EQ(decode(coded, std::string(coded).size() / 4 * 3), plain) << coded;
    }
}

TEST(Base64Test, LongInputHasNoLineBreaksAndRoundTrips) {
    for (size_t n : {53u, 54u, 55u, 200u, 10000u}) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
        const std::string text = encode(bytes);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(decode(text, text.size() / 4 * 3), bytes) << n;
    }
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndNeverWritesPastTheCount) {
    EXPECT_EQ(decode("Zm9v\nYmFy", 6), "foobar");
    EXPECT_EQ(decode("Zm 9v!", 3), "foo");
    // Five characters: one whole byte group plus a dangling character must not touch byte 3.
    std::vector<unsigned char> out(4, 0xAA);
    int count = 0;
    const char* text = "Zm9vZ";
    ASSERT_EQ(zorvmxf_decode_base64(reinterpret_cast<const unsigned char*>(text), 5, out.data(), &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[3], 0xAA);
}

TEST(Base64Test, NullPointersAreRejected) {
    int count = 0;
    char buf[8];
    EXPECT_EQ(zorvmxf_encode_base64(nullptr, 1, buf, &count), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_encode_base64(reinterpret_cast<const unsigned char*>("a"), 1, nullptr, &count),
              ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_decode_base64(reinterpret_cast<const unsigned char*>("YQ=="), 4, buf, nullptr),
              ZORVMXF_ERR_PARAM);
}

} // namespace
