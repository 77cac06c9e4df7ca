// File operations on native byte paths: names that are not UTF-8, names near NAME_MAX, and the
// names we make from them.
#include "Support/NativeFiles.h"

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "TempDir.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

// The limit counts bytes, not characters, and only the head is shortened. For abcdef the tail
// takes 6 of 9 bytes and leaves abc. The accented name has a head of 5 bytes; limit 8 leaves room
// for 4, which would split the last character, so it is dropped whole. In the last case the tail
// alone exceeds the limit, so the head vanishes and the result is longer than asked.
TEST(NativeFiles, FittedAndDisplayedNames) {
    struct Case {
        std::string head, tail;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"clip", "-1.jpg", 255, "clip-1.jpg"},
        {"abcdef", "-1.jpg", 9, "abc-1.jpg"},
        {"caf\xC3\xA9", ".jpg", 8, "caf.jpg"}, // never half a character
        {"caf\xC3\xA9", ".jpg", 9, "caf\xC3\xA9.jpg"},
        {"abc", "-123456789", 4, "-123456789"}, // the tail is kept whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeFiles::fitName(c.head, c.tail, c.limit), c.expected) << c.head;
    // A lone E9 byte is not valid UTF-8 and is shown as the replacement character U+FFFD. A line
    // feed is valid text and stays, so a displayed name may span lines.
    EXPECT_EQ(NativeFiles::displayName("caf\xE9.mov"), "caf\xEF\xBF\xBD.mov");
    EXPECT_EQ(NativeFiles::displayName("line\nfeed.mov"), "line\nfeed.mov");
}

TEST(NativeFiles, WritesReadsAndCopiesUnderAnyLegalName) {
    kbtest::TempDir dir;
    // 251 letters and the extension make exactly 255 bytes, the longest name allowed.
    const std::vector<fs::path> names = {dir / "caf\xE9_latin1.jpg", dir / (std::string(251, 'L') + ".jpg"),
                                         dir / "line\nfeed.jpg"};
    for (const auto& file : names) {
        SCOPED_TRACE(NativeFiles::displayName(file.filename()));
        // The temporary name adds a marker to the file's name, so for the 255-byte name it fits
        // only if the original part is shortened.
        ASSERT_LE(NativeFiles::temporarySibling(file).filename().native().size(), NativeFiles::kNameMax);
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        {
            // The inner scope closes the buffer before the encoded bytes are used.
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(image.save(&buffer, "JPEG"));
        }
        NativeFiles::replaceFile(file, std::string_view(jpeg.constData(), std::size_t(jpeg.size())), true);
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(NativeFiles::readAll(file), jpeg);
        EXPECT_EQ(NativeFiles::readImage(file).size(), QSize(32, 16));
        NativeFiles::replaceFile(file, "again", false); // replaces in place
        EXPECT_EQ(NativeFiles::readAll(file), QByteArray("again"));
        // The prefix and at most 200 bytes of the name make 205, well within the limit.
        const fs::path copy = file.parent_path() / ("copy-" + file.filename().native().substr(0, 200));
        NativeFiles::copyFile(file, copy);
        EXPECT_EQ(NativeFiles::readAll(copy), QByteArray("again"));
    }
    // Only the files themselves are left: no temporary beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
    // Reading bytes and replacing a file report failure by throwing, and a missing folder is not
    // created. Reading an image gives a null image instead, so callers have to check for it.
    EXPECT_THROW(NativeFiles::readAll(dir / "missing\xE9"), std::system_error);
    EXPECT_THROW(NativeFiles::replaceFile(dir / "no folder" / "x", "x", false), std::system_error);
    EXPECT_TRUE(NativeFiles::readImage(dir / "missing").isNull());
}

TEST(NativeFiles, AFailedWriteKeepsTheEarlierFile) {
    kbtest::TempDir dir;
    const fs::path file = dir / "entry.json";
    for (const auto temporary : {NativeFiles::Temporary::hidden, NativeFiles::Temporary::visible}) {
        for (const bool flush : {false, true}) {
            // Each of the four combinations starts again from known content, written before the
            // size limit applies.
            NativeFiles::replaceFile(file, "earlier", false);
            {
                const kbtest::FileSizeLimit limit(64);
                EXPECT_THROW(NativeFiles::replaceFile(file, std::string(4096, 'x'), flush, temporary),
                             std::system_error);
            }
            EXPECT_EQ(NativeFiles::readAll(file), QByteArray("earlier"));
            // The half-written temporary is gone.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        }
    }
    NativeFiles::replaceFile(file, "later", true, NativeFiles::Temporary::visible);
    EXPECT_EQ(NativeFiles::readAll(file), QByteArray("later"));
    const std::string visible =
        NativeFiles::temporarySibling(file, NativeFiles::Temporary::visible).filename();
    const std::string hidden = NativeFiles::temporarySibling(file).filename();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The two kinds differ by the leading dot, and the text after the marker is left open.
    EXPECT_EQ(visible.rfind("entry.json.part-", 0), 0u) << visible;
    EXPECT_EQ(hidden.rfind(".entry.json.part-", 0), 0u) << hidden;
}
