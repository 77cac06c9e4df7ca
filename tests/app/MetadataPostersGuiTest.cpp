// Drawn posters: the format table, the card's colours and boxes, the numbered MXF posters and a
// folder that cannot be made.
#include "Services/Stills/MetadataPosters.h"

#include "GenericRawKit/SystemColors.h"
#include "Services/Stills/SonyMXFStills.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

// The extensions are passed in lower case and without a dot, and the empty one stands for a file
// that has none. An extension with no entry of its own, such as mp4, still gets its upper-cased
// name as format but the general provider text.
TEST(MetadataPosters, FormatTable) {
    struct Case {
        const char* ext;
        const char* format;
        const char* provider;
        RgbaColor accent;
    };
    // Grey is the accent for extensions without a colour of their own, so cine, mp4 and the empty
    // extension share it.
    const RgbaColor grey{0.7, 0.7, 0.72, 1};
    for (const auto& c :
         {Case{"r3d", "RED R3D", "RED metadata available", {0.72, 0.06, 0.08, 1}},
          Case{"cvx", "ZORVRAW", "ZORV / MXF metadata available", {0, 0.48, 0.82, 1}},
          Case{"rmf", "Canon Cinema RAW Light", "Canon RAW metadata available", SystemColors::red},
          Case{"mxf", "MXF", "ZORV / MXF metadata available", {0, 0.48, 0.82, 1}},
          Case{"cine", "Phantom Cine", "RAW metadata fallback available", grey},
          Case{"wav", "WAV Audio", "Audio metadata available", {0.2, 0.58, 0.38, 1}},
          Case{"bwf", "Broadcast Wave", "Audio metadata available", {0.2, 0.58, 0.38, 1}},
          Case{"mp4", "MP4", "Metadata available", grey}, Case{"", "", "Metadata available", grey}}) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(MetadataPosters::format(c.ext), c.format);
        EXPECT_EQ(MetadataPosters::provider(c.ext), c.provider);
        const auto a = MetadataPosters::accentColor(c.ext);
        // The tuples compare exactly, without a tolerance, so the constants here must be the same
        // literals as in the colour table. Alpha is left out of the comparison.
        EXPECT_EQ(std::tie(a.red, a.green, a.blue), std::tie(c.accent.red, c.accent.green, c.accent.blue));
    }
}

TEST(MetadataPosters, MetadataPosterCard) {
    kbtest::TempDir dir;
    // The test does not create the folder s, so the call has to make it before it can save the
    // card.
    const auto poster = MetadataPosters::generateMetadataPoster("/cards/A001_C002.R3D", dir / "s");
    EXPECT_EQ(poster, dir / "s" / "A001_C002-metadata.jpg");
    const QImage image(QString::fromStdString(poster.string()));
    ASSERT_EQ(image.size(), QSize(640, 360));
    // Column 5 at half height lies in the accent stripe on the left edge. The expected values are
    // the r3d accent from the table above, with a tolerance because JPEG is lossy.
    const QColor stripe = image.pixelColor(5, 180);
    EXPECT_NEAR(stripe.redF(), 0.72, 0.05);
    EXPECT_NEAR(stripe.greenF(), 0.06, 0.05);
    const QColor ground = image.pixelColor(620, 10);
    EXPECT_NEAR(ground.redF(), 0.07, 0.03);
    EXPECT_NEAR(ground.blueF(), 0.085, 0.03);
    // The title box (bottom-left origin 42, 92, 560 x 44) holds bright text; the band between the
    // title and the provider line stays empty.
    int bright = 0;
    // The box is given from the bottom but image rows count from the top. Its bottom edge at 92
    // and its height of 44 put the top edge at 136, which makes rows 224 to 267.
    for (int y = 360 - 136; y < 360 - 92; ++y)
        for (int x = 42; x < 300; ++x)
            bright += image.pixelColor(x, y).lightness() > 200;
    // The scanned area has 258 x 44 = 11352 pixels. A low bound proves that text was drawn without
    // depending on the font.
    EXPECT_GT(bright, 50);
    // Row 220 lies four rows above the title box, so a bright pixel here means that one of the two
    // texts has left its box.
    for (int x = 42; x < 600; ++x)
        EXPECT_LT(image.pixelColor(x, 360 - 140).lightness(), 60) << x;
}

// The requested count is held between 1 and 6: asking for 0 still gives one poster, and asking for
// 8 gives six.
TEST(MetadataPosters, NumberedPostersAreClamped) {
    kbtest::TempDir dir;
    const auto one = MetadataPosters::generateZORVPosters("/c/Take_01.mxf", dir.path(), 0, "reason");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].filename(), "Take_01-zorv-metadata-1.jpg");
    const auto six = MetadataPosters::generateZORVPosters("/c/Take_01.mxf", dir.path(), 8, "reason");
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[5].filename(), "Take_01-zorv-metadata-6.jpg");
    // Equal bytes show that the number goes into the file name only and is not drawn on the card.
    EXPECT_EQ(kbtest::readFile(six[0]), kbtest::readFile(six[5]));
    const auto sony =
        SonyMXFStills::generatePosters("/c/A_X-OCN.mxf", dir.path(), 2, SonyMXFStills::kNoStreamReason);
    ASSERT_EQ(sony.size(), 2u);
    EXPECT_EQ(sony[1].filename(), "A_X-OCN-sony-metadata-2.jpg");
}

TEST(MetadataPosters, FolderThatCannotBeMadeFails) {
    kbtest::TempDir dir;
    // A regular file stands where the parent folder would have to be, so creating s below it
    // fails.
    const auto blocker = kbtest::writeFile(dir / "file", "x");
    EXPECT_THROW(MetadataPosters::generateMetadataPoster("/c/a.wav", blocker / "s"), fs::filesystem_error);
    EXPECT_THROW(MetadataPosters::generateZORVPosters("/c/a.mxf", blocker / "s", 2, "r"),
                 fs::filesystem_error);
}
