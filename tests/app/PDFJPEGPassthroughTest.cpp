// Which JPEG files a PDF carries as they are; the rest are decoded and drawn as pictures.
#include "Services/Reports/PDFJPEGPassthrough.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace kb;

namespace {

// The buffer writes straight into `bytes`, so the returned array is the whole encoded file. A
// failed write only records a failure; the caller still receives whatever was written.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The bytes with the frame header's marker (0xFF 0xC0) or one of its fields changed.
QByteArray withFrameByte(QByteArray bytes, int offset, char value) {
    // Offsets count from the 0xFF: 1 is the marker code, 4 the sample precision, 5 and 6 the
    // height with its high byte first, 11 the first component's sampling factors, 12 its
    // quantisation table. Nested calls work while the marker stays intact, since each call
    // searches for it again; a marker change has to be the outermost call. The 20-row picture
    // stores its height as 0, 20, and the no-height row clears both bytes.
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(frame, 0);
    bytes[frame + offset] = value;
    return bytes;
}

} // namespace

TEST(PDFJPEGPassthroughTest, CarriesWholeEightBitHuffmanJPEGsOnly) {
    QImage colour(40, 20, QImage::Format_RGB32);
    colour.fill(Qt::darkCyan);
    QImage grey(24, 30, QImage::Format_Grayscale8);
    grey.fill(90);
    const QByteArray jpeg = encoded(colour, "jpeg");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool carried;
        int width = 0, height = 0;
        bool gray = false;
    };
    const Case cases[] = {
        {"baseline colour", jpeg, true, 40, 20, false},
        {"baseline grey", encoded(grey, "jpeg"), true, 24, 30, true},
        {"progressive", encoded(colour, "jpeg", true), true, 40, 20, false},
        {"cut off", jpeg.left(jpeg.size() / 2), false},
        {"bytes after the end marker", jpeg + "tail", false},
        {"12-bit samples", withFrameByte(jpeg, 4, 12), false},
        {"arithmetic coding", withFrameByte(jpeg, 1, char(0xC9)), false},
        {"lossless", withFrameByte(jpeg, 1, char(0xC3)), false},
        {"no height (set by a later marker)", withFrameByte(withFrameByte(jpeg, 5, 0), 6, 0), false},
        {"sampling factor 0", withFrameByte(jpeg, 11, 0x01), false},
        {"quantisation table 4", withFrameByte(jpeg, 12, 4), false},
        {"PNG", encoded(colour, "png"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probed = PDFJPEGPassthrough::probe(c.bytes);
        // Stops the test when the verdict differs, so `probed` is read below only for a row that
        // expects a carried file. Refused rows leave the size fields at their defaults.
        ASSERT_EQ(probed.has_value(), c.carried);
        if (!probed)
            continue;
        EXPECT_EQ(probed->width, c.width);
        EXPECT_EQ(probed->height, c.height);
        EXPECT_EQ(probed->gray, c.gray);
        EXPECT_EQ(probed->bytes, c.bytes);
    }
}
