// Typed reads of the settings database and the kinds kept by the CBOR QSettings file.
#include "Support/SettingsBackend.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;

TEST(SettingsBackend, TypedReadsTreatOtherKindsAsAbsent) {
    MemorySettingsBackend d;
    d.setInteger("int", 30);
    d.setDouble("whole", 30.0);
    d.setDouble("fraction", 2.5);
    d.setObject("digits", QStringLiteral("30"));
    d.setObject("bytes", QByteArray("abc"));
    d.setObject("texts", QStringList{"a", "b"});
    d.setObject("mixed", QVariantList{QStringLiteral("a"), 3});

    EXPECT_EQ(d.integer("int"), 30);
    EXPECT_EQ(d.integer("whole"), 30);
    EXPECT_EQ(d.integer("fraction"), std::nullopt);
    EXPECT_EQ(d.integer("digits"), std::nullopt) << "a text of digits is no integer";
    EXPECT_EQ(d.number("int"), 30.0);
    EXPECT_EQ(d.number("digits"), std::nullopt);
    EXPECT_EQ(d.string("digits"), QStringLiteral("30"));
    EXPECT_EQ(d.string("int"), std::nullopt);
    EXPECT_EQ(d.data("bytes"), QByteArray("abc"));
    EXPECT_EQ(d.data("digits"), std::nullopt);
    EXPECT_EQ(d.stringArray("texts"), (QStringList{"a", "b"}));
    EXPECT_EQ(d.stringArray("mixed"), std::nullopt);
    EXPECT_EQ(d.stringArray("digits"), std::nullopt);
    EXPECT_EQ(d.object("missing"), std::nullopt);

    d.remove("int");
    EXPECT_FALSE(d.contains("int"));
}

TEST(SettingsBackend, CborFileKeepsKindsAcrossInstances) {
    kbtest::TempDir dir;
    const QString file = QString::fromStdString((dir / "prefs.cbor").string());
    {
        QSettingsBackend d(file);
        d.setInteger("settings.stillsPerClip", 5);
        d.setDouble("settings.outerStillOffsetSeconds", 1.5);
        d.setObject("settings.reportName", QStringLiteral("42"));
        d.setObject("settings.metadataVisibility", QByteArray("{\"x\":1}"));
        d.setObject("settings.rawSDK.disabledProviderIDs", QStringList{"only"});
        d.setObject("gone", QStringLiteral("x"));
        d.remove("gone");
    }
    QSettingsBackend d(file);
    EXPECT_EQ(d.integer("settings.stillsPerClip"), 5);
    EXPECT_EQ(d.string("settings.stillsPerClip"), std::nullopt);
    EXPECT_EQ(d.number("settings.outerStillOffsetSeconds"), 1.5);
    EXPECT_EQ(d.string("settings.reportName"), QStringLiteral("42"));
    EXPECT_EQ(d.integer("settings.reportName"), std::nullopt);
    EXPECT_EQ(d.data("settings.metadataVisibility"), QByteArray("{\"x\":1}"));
    EXPECT_EQ(d.stringArray("settings.rawSDK.disabledProviderIDs"), QStringList{"only"});
    EXPECT_EQ(d.object("gone"), std::nullopt);
}
