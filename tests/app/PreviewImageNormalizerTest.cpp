// Preview files fitted into 640 x 360: sizes, backgrounds and in-place rewrites.
#include "Services/Stills/PreviewImageNormalizer.h"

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

// An opaque picture at its output size skips the white canvas; the file must be the one the canvas gives.
TEST(PreviewImageNormalizer, OpaquePicturesAtOutputSizeEncodeAsOnTheCanvas) {
    kbtest::TempDir dir;
    QImage picture(640, 360, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, (y * 3) % 256, (x + y) % 256));
    // Opaque, but with an alpha channel: always painted onto the canvas.
    N::writeImage(picture.convertToFormat(QImage::Format_ARGB32), dir / "canvas.jpg",
                  PreviewImageFileType::jpeg, 0.86);
    const std::string expected = kbtest::readFile(dir / "canvas.jpg");
    for (const auto format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        SCOPED_TRACE(int(format));
        N::writeImage(picture.convertToFormat(format), dir / "direct.jpg", PreviewImageFileType::jpeg, 0.86,
                      PreviewFileSync::renameOnly);
        EXPECT_EQ(kbtest::readFile(dir / "direct.jpg"), expected);
    }
}

TEST(PreviewImageNormalizer, BothSyncModesReplaceWholeFilesAndLeaveNoTemporaries) {
    for (const auto sync : {PreviewFileSync::waitForDisk, PreviewFileSync::renameOnly}) {
        SCOPED_TRACE(int(sync));
        kbtest::TempDir dir;
        const auto target = kbtest::writeFile(dir / "still.jpg", "earlier");
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        N::writeImage(image, target, PreviewImageFileType::jpeg, 0.86, sync);
        EXPECT_EQ(QImage(QString::fromStdString(target.string())).size(), QSize(320, 180));

        EXPECT_THROW(N::writeImage(image, dir / "missing" / "x.jpg", PreviewImageFileType::jpeg, 0.86, sync),
                     std::runtime_error);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"still.jpg"});
    }
}
