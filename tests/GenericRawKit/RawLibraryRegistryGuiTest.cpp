// Kit choice by the registry, the configurable mock kit and the text poster.
#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/MockRawLibrary.h"
#include "GenericRawKit/RawLibraryRegistry.h"
#include "GenericRawKit/RawPreviewPoster.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kb;

namespace {

// A kit that counts how often it is asked whether it claims a file.
class CountingKit : public MockRawLibrary {
public:
    CountingKit(std::string id, std::vector<std::string> exts, RawLibraryAvailability status)
        : MockRawLibrary(std::move(id), "Counting", std::move(exts), {}, status, {}, RawPreviewImage{}) {}
    bool canHandle(const std::filesystem::path& file) const override {
        ++asked;
        return MockRawLibrary::canHandle(file);
    }
    mutable std::atomic<int> asked{0};
};

} // namespace

TEST(RawLibraryRegistry, EarliestEnabledClaimantWins) {
    auto first = std::make_shared<CountingKit>("first", std::vector<std::string>{"mxf"},
                                               RawLibraryAvailability::notInstalled);
    auto second = std::make_shared<CountingKit>("second", std::vector<std::string>{"mxf"},
                                                RawLibraryAvailability::available);
    RawLibraryRegistry registry({first, second});
    EXPECT_EQ(registry.library("/m/A001.mxf"), first);
    EXPECT_EQ(second->asked, 0);

    registry.disabledLibraryIDs = {"first"};
    int askedBefore = first->asked;
    EXPECT_EQ(registry.library("/m/A001.mxf"), second);
    EXPECT_EQ(first->asked, askedBefore);

    registry.disabledLibraryIDs = {"First"};
    EXPECT_EQ(registry.library("/m/A001.mxf"), first);

    registry.disabledLibraryIDs = {"first", "second"};
    EXPECT_EQ(registry.library("/m/A001.mxf"), nullptr);
    auto states = registry.availability();
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states["first"], RawLibraryAvailability::disabledByUser);
    EXPECT_EQ(states["second"], RawLibraryAvailability::disabledByUser);

    registry.disabledLibraryIDs = {};
    EXPECT_EQ(registry.availability()["first"], RawLibraryAvailability::notInstalled);

    RawLibraryRegistry empty;
    EXPECT_EQ(empty.library("/m/A001.mxf"), nullptr);
    EXPECT_TRUE(empty.availability().empty());
}

TEST(MockRawLibrary, ClaimsByLowerCasedExtension) {
    MockRawLibrary lower("braw", "BRAW", {"braw"}, {}, RawLibraryAvailability::available, {},
                         RawPreviewImage{});
    EXPECT_TRUE(lower.canHandle("/a/clip.braw"));
    EXPECT_TRUE(lower.canHandle("/a/clip.BRAW"));
    EXPECT_FALSE(lower.canHandle("/a/clip"));
    MockRawLibrary upper("braw", "BRAW", {"BRAW"}, {}, RawLibraryAvailability::available, {},
                         RawPreviewImage{});
    EXPECT_FALSE(upper.canHandle("/a/clip.braw"));
    EXPECT_FALSE(upper.canHandle("/a/clip.BRAW"));
}

TEST(MockRawLibrary, UnavailableAddsOneWarningPerAnswer) {
    kit::RawClipMetadata base;
    base.warnings = {"stored"};
    MockRawLibrary mock("mock", "Mock Kit", {"mxf"}, {}, RawLibraryAvailability::notInstalled, base,
                        RawPreviewImage{});
    for (int i = 0; i < 3; ++i) {
        auto m = mock.extractMetadata("/x.mxf");
        ASSERT_EQ(m.warnings.size(), 2u);
        EXPECT_EQ(m.warnings.back(), "Mock Kit unavailable");
    }
    mock.status = RawLibraryAvailability::available;
    EXPECT_EQ(mock.extractMetadata("/x.mxf").warnings, base.warnings);
}

TEST(MockRawLibrary, DefaultPreviewIsAPosterNamedAfterTheCreationId) {
    MockRawLibrary mock("mockkit", "Mock", {"mxf"}, {}, RawLibraryAvailability::available, {});
    mock.id_ = "renamed";
    auto p = mock.generatePreview("/x.mxf", RawPreviewOptions{});
    EXPECT_EQ(p.sourceLibrary, "mockkit");
    EXPECT_EQ(p.imageFormat, RawPreviewImageFormat::jpeg);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    ASSERT_FALSE(p.imageData.empty());
    QImage image = QImage::fromData(p.imageData.data(), int(p.imageData.size()), "JPEG");
    ASSERT_EQ(image.size(), QSize(640, 360));
    // Accent bar at the left edge, dark card elsewhere.
    QColor bar = image.pixelColor(5, 180), card = image.pixelColor(600, 340);
    EXPECT_NEAR(bar.red(), 128, 6);
    EXPECT_NEAR(card.red(), 18, 6);
    EXPECT_NEAR(card.blue(), 22, 6);
}

TEST(RawPreviewPoster, DrawsTextAndRefusesImpossibleSizes) {
    auto withText = RawPreviewPoster::makeJPEG("Title", "Sub", "detail.mxf", {1, 0, 0, 1}, 640, 360, 0.9);
    auto empty = RawPreviewPoster::makeJPEG("", "", "", {1, 0, 0, 1}, 640, 360, 0.9);
    QImage a = QImage::fromData(withText.data(), int(withText.size()), "JPEG");
    QImage b = QImage::fromData(empty.data(), int(empty.size()), "JPEG");
    ASSERT_FALSE(a.isNull());
    // The title sits in its rectangle near the lower part of the card (y up: 92..136 from the bottom).
    int bright = 0;
    for (int y = 360 - 136; y < 360 - 92; ++y)
        for (int x = 42; x < 300; ++x)
            bright += a.pixelColor(x, y).lightness() > 150;
    EXPECT_GT(bright, 20);
    int brightEmpty = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 20; x < 640; ++x)
            brightEmpty += b.pixelColor(x, y).lightness() > 150;
    EXPECT_EQ(brightEmpty, 0);
    EXPECT_THROW(RawPreviewPoster::makeJPEG("t", "s", "d", {}, 0, 360, 0.9), ImageFileError);
}
