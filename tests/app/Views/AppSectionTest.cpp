// The main window's sections and their raw values.
#include "Views/AppSection.h"

#include <gtest/gtest.h>

using namespace kb;

TEST(AppSection, BuildsOnlyFromItsExactRawValues) {
    const struct {
        const char* text;
        std::optional<AppSection> expected;
    } cases[] = {
        {"Scan", AppSection::scan}, {"Issues", AppSection::issues},
        {"scan", std::nullopt},     {"SCAN", std::nullopt},
        {"", std::nullopt},         {"Issues ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appSectionFromText(QString::fromUtf8(c.text)), c.expected) << c.text;

    ASSERT_EQ(allAppSections.size(), 2u);
    EXPECT_EQ(allAppSections[0], AppSection::scan);
    EXPECT_EQ(rawValue(AppSection::issues), QStringLiteral("Issues"));
}
