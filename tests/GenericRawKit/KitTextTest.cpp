// The text rules the format kits share: strict numbers, file-name pieces and the byte search.
#include "GenericRawKit/KitText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace kb::kittext;

TEST(KitText, StrictNumbersTakeTheWholeTextInTheCLocale) {
    // Even under a locale with a decimal comma the point is the separator.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"25", 25.0},
        {"23.976", 23.976},
        {"+5", 5.0},
        {"1e3", 1000.0},
        {"0x10", 16.0},
        {"", std::nullopt},
        {" 25", std::nullopt},
        {"25 ", std::nullopt},
        {"25/1", std::nullopt},
        {"25 fps", std::nullopt},
        {"23,976", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strictDouble(c.text), c.expected) << c.text;
    EXPECT_EQ(strictDouble(std::string_view("25\0x", 4)), std::nullopt);
    std::setlocale(LC_ALL, "C");
}

TEST(KitText, FileNamePieces) {
    EXPECT_EQ(fileName("/a/b/A001C001.CVR"), "A001C001.CVR");
    EXPECT_EQ(fileStem("/a/b/A001C001.CVR"), "A001C001");
    EXPECT_EQ(lowerExtension("/a/b/A001C001.CVR"), "cvr");
    EXPECT_EQ(lowerExtension("/a/b.x/noext"), "");
    EXPECT_EQ(lowerExtension("/a/.mov"), "");
    EXPECT_EQ(lower("ÄBC Corven"), "äbc corven");
}

TEST(KitText, CompositionJoinsAccentsToTheirLetters) {
    EXPECT_EQ(nfc("Cafe\u0301 A\u030A"), "Caf\u00e9 \u00c5");
    EXPECT_EQ(nfc("Caf\u00e9"), "Caf\u00e9");
    EXPECT_EQ(nfc("A001\xff.mov"), "A001\ufffd.mov") << "an invalid byte is replaced";
    EXPECT_EQ(nfc(""), "");
}

TEST(KitText, ByteSearchIgnoresAsciiCaseAtEveryOffset) {
    // Every start offset around the sixteen-byte blocks, in both letter cases.
    for (size_t size : {4u, 5u, 16u, 17u, 31u, 33u, 100u}) {
        for (size_t at = 0; at + 4 <= size; ++at) {
            std::string bytes(size, '\xFF');
            bytes.replace(at, 4, at % 2 ? "ZoRv" : "zorv");
            EXPECT_TRUE(containsAsciiNoCase(bytes, "zorv")) << size << " " << at;
            bytes[at + 3] = 'x';
            EXPECT_FALSE(containsAsciiNoCase(bytes, "zorv")) << size << " " << at;
        }
    }
    // Case folding is for letters only: '@' (0x40) is not '`' (0x60), and '[' is not '{'.
    EXPECT_FALSE(containsAsciiNoCase(std::string(20, ' ') + "@x", "`x"));
    EXPECT_TRUE(containsAsciiNoCase("N-LOG", "n-log"));
    EXPECT_FALSE(containsAsciiNoCase("N_LOG", "n-log"));
    EXPECT_FALSE(containsAsciiNoCase("zor", "zorv"));
    EXPECT_TRUE(containsAsciiNoCase("", ""));
}
