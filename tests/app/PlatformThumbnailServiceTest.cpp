// The platform thumbnail stand-in: a fresh picture in the freedesktop cache gives "-ql.jpg", a
// missing or stale one fails.
#include "Services/Stills/PlatformThumbnailService.h"

#include "Services/Stills/StillError.h"
#include "TempDir.h"

#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <thread>

using namespace kb;
namespace fs = std::filesystem;

TEST(PlatformThumbnailService, CacheNameIsTheMd5OfTheFileUri) {
    const auto expected =
        QCryptographicHash::hash("file:///media/A%20B.mov", QCryptographicHash::Md5).toHex().toStdString() +
        ".png";
    EXPECT_EQ(FreedesktopThumbnailService::cacheFileName("/media/A B.mov"), expected);
}

TEST(PlatformThumbnailService, FreshCachedPictureOrFailure) {
    kbtest::TempDir dir;
    const auto clip = kbtest::writeFile(dir / "media" / "A001.mov", "x");
    const FreedesktopThumbnailService service(dir / "thumbs");
    EXPECT_THROW(
        {
            try {
                PlatformThumbnailStills::generate(service, clip, dir / "s");
            } catch (const StillError& e) {
                EXPECT_EQ(e.code(), StillError::Code::fileReadUnknown);
                throw;
            }
        },
        StillError);
    EXPECT_FALSE(fs::exists(dir / "s" / "A001-ql.jpg"));

    QImage picture(1024, 576, QImage::Format_RGB888);
    picture.fill(Qt::yellow);
    fs::create_directories(dir / "thumbs" / "x-large");
    const auto cached = dir / "thumbs" / "x-large" / FreedesktopThumbnailService::cacheFileName(clip);
    ASSERT_TRUE(picture.save(QString::fromStdString(cached.string()), "PNG"));
    const auto still = PlatformThumbnailStills::generate(service, clip, dir / "s");
    EXPECT_EQ(still, dir / "s" / "A001-ql.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(still.string())).size(), QSize(640, 360));

    // The clip changed after the picture was made: the picture is stale.
    fs::last_write_time(clip, fs::last_write_time(cached) + std::chrono::seconds(5));
    EXPECT_THROW(PlatformThumbnailStills::generate(service, clip, dir / "s"), StillError);
}
