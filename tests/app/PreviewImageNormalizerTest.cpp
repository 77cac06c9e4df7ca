// Preview files fitted into 640 x 360: sizes, backgrounds and in-place rewrites.
#include "Services/PreviewImageNormalizer.h"

#include "GenericRawKit/ImageFileError.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace N = PreviewImageNormalizer;

TEST(PreviewImageNormalizer, OutputSizes) {
    struct Case {
        int w, h, outW, outH;
    };
    for (const auto& c : {Case{1920, 1080, 640, 360}, Case{4096, 1716, 640, 268}, Case{100, 50, 100, 50},
                          Case{2000, 1, 640, 1}, Case{0, 50, 640, 360}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(N::outputSize(c.w, c.h), QSize(c.outW, c.outH));
    }
}

TEST(PreviewImageNormalizer, WritesJpegOnWhiteAndPngWithTransparency) {
    kbtest::TempDir dir;
    QImage transparent(1920, 1080, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const auto png = (dir / "source.png").string();
    ASSERT_TRUE(transparent.save(QString::fromStdString(png)));

    N::writeJPEG(png, dir / "out.jpg", 0.86);
    QImage jpeg(QString::fromStdString((dir / "out.jpg").string()));
    ASSERT_EQ(jpeg.size(), QSize(640, 360));
    EXPECT_GT(jpeg.pixelColor(10, 10).lightness(), 245);

    N::writeImage(transparent, dir / "out.png", PreviewImageFileType::png, 0.86);
    QImage outPng(QString::fromStdString((dir / "out.png").string()));
    ASSERT_EQ(outPng.size(), QSize(640, 360));
    EXPECT_EQ(outPng.pixelColor(10, 10).alpha(), 0);

    N::writeImage(QImage(), dir / "empty.jpg", PreviewImageFileType::jpeg, 0.86);
    EXPECT_EQ(QImage(QString::fromStdString((dir / "empty.jpg").string())).size(), QSize(640, 360));
}

TEST(PreviewImageNormalizer, RewriteByExtension) {
    kbtest::TempDir dir;
    QImage image(800, 800, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const auto upper = dir / "STILL.PNG";
    ASSERT_TRUE(image.save(QString::fromStdString(upper.string()), "PNG"));
    N::rewriteImage(upper, 0.82);
    EXPECT_EQ(kbtest::readFile(upper).substr(1, 3), "PNG");
    EXPECT_EQ(QImage(QString::fromStdString(upper.string())).size(), QSize(360, 360));

    const auto tif = dir / "still.tif";
    ASSERT_TRUE(image.save(QString::fromStdString(tif.string()), "PNG"));
    N::rewriteImage(tif, 0.82);
    EXPECT_EQ(static_cast<unsigned char>(kbtest::readFile(tif)[0]), 0xFF); // JPEG under the unchanged name

    const auto garbage = kbtest::writeFile(dir / "bad.jpg", "not an image");
    EXPECT_THROW(N::rewriteImage(garbage, 0.82), ImageFileError);
    EXPECT_EQ(kbtest::readFile(garbage), "not an image");
    EXPECT_THROW(N::writeImage(image, dir / "missing" / "x.jpg", PreviewImageFileType::jpeg, 0.8),
                 std::runtime_error);
}
