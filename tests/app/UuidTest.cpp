// Uuid: random version-4 identifiers, upper-case text, strict parsing.
#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include <unordered_set>

using kb::Uuid;

TEST(UuidTest, RandomIdentifiersAreVersion4AndDistinct) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(UuidTest, TextIsUpperCaseAndReadsBackInEitherCase) {
    const auto id = Uuid::parse("6f1c2a44-9b7e-4c1d-8e2f-0a1b2c3d4e5f");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->toString(), "6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F");
    EXPECT_EQ(Uuid::parse("6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F"), id);
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(Uuid().isNil());

    const Uuid random = Uuid::random();
    EXPECT_EQ(Uuid::parse(random.toString()), random);
}

TEST(UuidTest, RejectsEveryOtherForm) {
    for (const char* text :
         {"", "6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5", "6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F0",
          "{6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F}", "6F1C2A449B7E4C1D8E2F0A1B2C3D4E5F",
          "6F1C2A44-9B7E-4C1D-8E2F_0A1B2C3D4E5F", "6F1C2A4-49B7E-4C1D-8E2F-0A1B2C3D4E5F",
          "6G1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5F", " 6F1C2A44-9B7E-4C1D-8E2F-0A1B2C3D4E5",
          "urn:uuid:6F1C2A44-9B7E-4C1D-8E2F-0A1"})
        EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
}
