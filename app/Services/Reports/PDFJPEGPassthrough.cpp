// JPEG passthrough for Qt's PDF writer.
#include "Services/Reports/PDFJPEGPassthrough.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kb {

namespace PDFJPEGPassthrough {

// Walks the marker segments from the start-of-image marker up to the first scan and collects size
// and colour on the way. It reads headers and decodes nothing, so the compressed data behind the
// first scan header is not examined. The pointer `p` reaches into `bytes`, which is given up at
// the very end, after the last read through `p`.
std::optional<PDFJPEG> probe(QByteArray bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // A cut-off file is decoded (and drawn however the decoder fills it) as before.
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[n - 2] != 0xFF || p[n - 1] != 0xD9)
        return std::nullopt;
    PDFJPEG jpeg;
    bool frame = false, tables = false, adobe = false;
    int transform = -1;
    unsigned char ids[3] = {};
    qsizetype i = 2;
    while (true) {
        if (i >= n || p[i] != 0xFF)
            return std::nullopt;
        // A marker may be preceded by any number of 0xFF fill bytes, so the whole run is skipped;
        // the marker code and its two length bytes must still fit behind it.
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i + 3 > n)
            return std::nullopt;
        const unsigned char marker = p[i++];
        // The big-endian length counts its own two bytes but not the marker. With the bytes 00 11
        // it is 17, the payload `size` is 15, and adding 17 to `i` lands on the next marker.
        const qsizetype length = (qsizetype(p[i]) << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return std::nullopt;
        const unsigned char* segment = p + i + 2;
        const qsizetype size = length - 2;
        switch (marker) {
        case 0xC0: // baseline, extended sequential and progressive Huffman coding, which PDF readers take
        case 0xC1:
        case 0xC2: {
            // A second frame header is refused, as is any sample precision but 8 bits. Six bytes
            // are needed before the component count can be read; three more per component follow,
            // so 9 in all for grey and 15 for three components.
            if (frame || size < 6 || segment[0] != 8)
                return std::nullopt;
            jpeg.height = (segment[1] << 8) | segment[2];
            jpeg.width = (segment[3] << 8) | segment[4];
            const int components = segment[5];
            if (jpeg.width == 0 || jpeg.height == 0 || (components != 1 && components != 3) ||
                size < 6 + 3 * components)
                return std::nullopt;
            jpeg.gray = components == 1;
            for (int c = 0; c < components; ++c) {
                // Sampling factors of 1 to 4 and one of the four quantisation tables, or the
                // decoder would refuse the file.
                const unsigned char* component = segment + 6 + 3 * c;
                // One byte holds both sampling factors, horizontal in the high half and vertical
                // in the low: 0x21 gives h = 2 and v = 1.
                const int h = component[1] >> 4, v = component[1] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4 || component[2] > 3)
                    return std::nullopt;
                ids[c] = component[0];
            }
            frame = true;
            break;
        }
        case 0xC4: // Huffman tables
        case 0xDD: // restart interval
        case 0xFE: // comment
            break;
        case 0xDB:
            tables = true;
            break;
        case 0xEE: // Adobe: 0 for RGB samples, 1 for YCbCr
            if (size >= 12 && std::memcmp(segment, "Adobe", 5) == 0) {
                adobe = true;
                transform = segment[11];
            }
            break;
        case 0xDA: {
            // The scan ends the walk, so the frame and at least one quantisation table must have
            // come before it.
            if (!frame || !tables)
                return std::nullopt;
            if (!jpeg.gray) {
                // Without an Adobe marker, decoders tell RGB samples by their component names,
                // while PDF readers take three components for YCbCr.
                if (adobe ? transform > 1 : (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B'))
                    return std::nullopt;
            }
            jpeg.bytes = std::move(bytes);
            return jpeg;
        }
        default:
            // Application and other informative segments pass; lossless, hierarchical and
            // arithmetic coding, standalone markers before the scan and the rest do not.
            if (marker < 0xE0 || marker > 0xEF)
                return std::nullopt;
            break;
        }
        i += length;
    }
}

// RGB32 carries no alpha, so the picture is opaque and gives no cause for a mask, which place()
// would refuse. Its size and colour do not reach the finished PDF once the object is replaced.
QImage placeholder() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    return image;
}

} // namespace PDFJPEGPassthrough

namespace {

// Copies nothing: the result is valid while `bytes` lives unchanged. A negative `to` means up to
// the end.
std::string_view view(const QByteArray& bytes, qsizetype from = 0, qsizetype to = -1) {
    return std::string_view(bytes.constData() + from, size_t((to < 0 ? bytes.size() : to) - from));
}

// The whole text must be the number: leading zeros are fine ("0000000017" gives 17), but an empty
// text, a leading space, trailing characters or an overflow give nullopt.
std::optional<qint64> number(std::string_view text) {
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// `out` is neither opened nor owned here, so it must be open for writing and outlive this device.
PDFPassthroughDevice::PDFPassthroughDevice(QIODevice* out) : out_(out) {
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 PDFPassthroughDevice::writeData(const char* data, qint64 size) {
    // Counts Qt's bytes even while they are held, since Qt's cross-reference offsets are in this
    // count. Held bytes are reported as written; a failure to pass them on shows up later, in the
    // result of place() or finish().
    written_ += size;
    if (mode_ != Mode::through) {
        held_.append(data, size);
        return size;
    }
    return put(QByteArray::fromRawData(data, size)) ? size : -1;
}

bool PDFPassthroughDevice::put(const QByteArray& bytes) {
    // A short write counts as a failure, and one failure makes every later put() fail too, so
    // nothing is appended behind a gap.
    if (failed_ || out_->write(bytes) != bytes.size())
        return !(failed_ = true);
    outOffset_ += bytes.size();
    return true;
}

qint64 PDFPassthroughDevice::moved(qint64 offset) const {
    // Finds the last shift starting at or before `offset`. With shifts (1000, +50) and (1300,
    // +52), 999 stays 999, 1000 becomes 1050 and 1300 becomes 1352. The search relies on `shifts_`
    // being ascending.
    const auto after = std::upper_bound(shifts_.begin(), shifts_.end(), offset,
                                        [](qint64 value, const auto& shift) { return value < shift.first; });
    return offset + (after == shifts_.begin() ? 0 : std::prev(after)->second);
}

void PDFPassthroughDevice::hold(Mode mode) {
    mode_ = mode;
    // Drops whatever was still held, so each expect() has to be matched by a place() before the
    // next hold begins.
    held_.clear();
    heldFrom_ = written_;
}

QByteArray PDFPassthroughDevice::release() {
    mode_ = Mode::through;
    return std::exchange(held_, {});
}

void PDFPassthroughDevice::expect(std::shared_ptr<const PDFJPEG> jpeg) {
    jpeg_ = std::move(jpeg);
    hold(Mode::image);
}

// Qt writes an image as
//   N 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width ..\n ... /Length M 0 R\n ... >>\nstream\n
//   <data>\nendstream\nendobj\nM 0 obj\n<length>\nendobj\n
// and the dictionary's size, colour and filter lines are replaced along with the data and length.
bool PDFPassthroughDevice::place() {
    // Released first, so that bytes pass through again whichever way this method returns.
    const QByteArray held = release();
    const auto jpeg = std::exchange(jpeg_, nullptr);
    const qsizetype image = held.indexOf("0 obj\n<<\n/Type /XObject\n/Subtype /Image\n");
    // Without an image object the held bytes go out unchanged; an image written in some other form
    // than the expected one is a failure.
    if (image < 0)
        return held.indexOf("/Subtype /Image") < 0 && put(held);
    // Skips "0 obj\n" (6 bytes) to stand on "<<"; the loop below starts 3 further, on the first
    // line of the dictionary.
    const qsizetype dictionary = image + 6;
    const qsizetype dictionaryEnd = held.indexOf(">>\nstream\n", dictionary);
    if (dictionaryEnd < 0)
        return false;
    std::string lines;
    bool size = false;
    std::optional<qint64> lengthObject;
    for (qsizetype at = dictionary + 3; at < dictionaryEnd;) {
        const qsizetype end = held.indexOf('\n', at) + 1;
        if (end <= 0 || end > dictionaryEnd)
            return false;
        const std::string_view line = view(held, at, end);
        at = end;
        if (startsWith(line, "/Width ")) {
            // The width line is the place where all size and colour entries are written anew; the
            // old height, depth, colour space and filter lines are dropped below so that no key
            // appears twice.
            lines += "/Width " + std::to_string(jpeg->width) + "\n/Height " + std::to_string(jpeg->height) +
                     "\n/BitsPerComponent 8\n/ColorSpace " + (jpeg->gray ? "/DeviceGray" : "/DeviceRGB") +
                     "\n";
            size = true;
        } else if (startsWith(line, "/Length ") && line.size() > 13 &&
                   line.substr(line.size() - 5) == " 0 R\n") {
            // Takes the object number between "/Length " (8 characters) and " 0 R\n" (5): "/Length
            // 12 0 R\n" has 15 characters, leaving 2, "12". A length written directly in the
            // dictionary leaves this unset, and the method fails.
            lengthObject = number(line.substr(8, line.size() - 13));
            lines += line;
        } else if (startsWith(line, "/Mask") || startsWith(line, "/SMask") ||
                   startsWith(line, "/ImageMask") || startsWith(line, "/Decode")) {
            return false; // the placeholder is opaque
        } else if (!startsWith(line, "/Height ") && !startsWith(line, "/BitsPerComponent ") &&
                   !startsWith(line, "/ColorSpace ") && !startsWith(line, "/Filter ")) {
            lines += line;
        }
    }
    if (!size || !lengthObject)
        return false;
    const qsizetype data = dictionaryEnd + 10;
    const std::string lengthHeader = std::to_string(*lengthObject) + " 0 obj\n";
    // Searching for the end of the stream together with the header of its length object keeps a
    // chance "endstream" inside the binary data from matching; the check of the stored length
    // against the bytes found confirms it.
    const qsizetype dataEnd =
        held.indexOf("\nendstream\nendobj\n" + QByteArray::fromStdString(lengthHeader), data);
    if (dataEnd < 0)
        return false;
    const qsizetype lengthStart = dataEnd + 18;
    const qsizetype valueStart = lengthStart + qsizetype(lengthHeader.size());
    const qsizetype valueEnd = held.indexOf("\nendobj\n", valueStart);
    if (valueEnd < 0 || number(view(held, valueStart, valueEnd)) != dataEnd - data)
        return false;
    const qsizetype end = valueEnd + 8;

    if (!put(held.left(dictionary)) ||
        !put(QByteArray::fromStdString("<<\n" + lines + "/Filter /DCTDecode\n>>\nstream\n")) ||
        !put(jpeg->bytes) || !put("\nendstream\nendobj\n"))
        return false;
    // From the length object on, Qt's offsets differ by the true position minus Qt's, which
    // includes the shifts of earlier pictures. If the new dictionary and data are 4890 bytes
    // longer, the first picture's shift is +4890.
    shifts_.emplace_back(heldFrom_ + lengthStart, outOffset_ - (heldFrom_ + lengthStart));
    if (!put(QByteArray::fromStdString(lengthHeader + std::to_string(jpeg->bytes.size()) + "\nendobj\n")))
        return false;
    // The length's own digits may differ in number, so what follows needs a second shift: "100"
    // becoming "5000" turns +4890 into +4891. It must be taken after the length object is written.
    shifts_.emplace_back(heldFrom_ + end, outOffset_ - (heldFrom_ + end));
    return put(held.mid(end));
}

void PDFPassthroughDevice::beginTail() {
    hold(Mode::tail);
}

// Qt ends a document with
//   xref\n0 N\n<N entries of 20 bytes: offset, generation, n or f>trailer\n...startxref\n<offset> \n%%EOF\n
bool PDFPassthroughDevice::finish(const PDFTailEditor& editor) {
    const QByteArray held = release();
    const qsizetype startxref = held.lastIndexOf("startxref\n");
    if (startxref < 0)
        return false;
    const qsizetype numberStart = startxref + 10;
    qsizetype numberEnd = numberStart;
    while (numberEnd < held.size() && held[numberEnd] >= '0' && held[numberEnd] <= '9')
        ++numberEnd;
    const auto xref = number(view(held, numberStart, numberEnd));
    // The table must lie inside the held tail, so beginTail() has to come before Qt writes it.
    if (!xref || *xref < heldFrom_ || *xref - heldFrom_ >= startxref)
        return false;
    const qsizetype table = qsizetype(*xref - heldFrom_);
    const qsizetype countStart = table + 7;
    const qsizetype countEnd = held.indexOf('\n', countStart);
    if (view(held, table, countStart) != "xref\n0 " || countEnd < 0)
        return false;
    const auto count = number(view(held, countStart, countEnd));
    const qsizetype entries = countEnd + 1;
    if (!count || entries + 20 * *count > startxref)
        return false;
    QByteArray body = held.left(table);
    if (editor) {
        std::vector<PDFTailObject> objects;
        for (qint64 k = 0; k < *count; ++k) {
            const std::string_view entry = view(held, entries + 20 * k, entries + 20 * (k + 1));
            const auto offset = number(entry.substr(0, 10));
            // The table's one section starts at 0, so the index `k` is the object number. Objects
            // written before the tail was held are left out, as their bytes have already gone out.
            // The list is in order of number, not of offset.
            if (offset && entry.substr(16) == " n \n" && *offset >= heldFrom_ && *offset - heldFrom_ < table)
                objects.push_back({k, qsizetype(*offset - heldFrom_)});
        }
        const auto edits = editor(body, objects);
        QByteArray edited;
        qsizetype at = 0;
        // The tail is already moved by the last shift, and each edit adds its own difference.
        // Starting from 100, replacing [50, 70) by 30 bytes gives 110 from tail byte 70 on; an
        // object starting at 50 keeps 100.
        qint64 added = shifts_.empty() ? 0 : shifts_.back().second;
        for (const PDFTailEdit& edit : edits) {
            if (edit.from < at || edit.to < edit.from || edit.to > table)
                return false;
            edited += body.mid(at, edit.from - at);
            edited += edit.bytes;
            added += edit.bytes.size() - (edit.to - edit.from);
            shifts_.emplace_back(heldFrom_ + edit.to, added);
            at = edit.to;
        }
        body = edited + body.mid(at);
    }
    // The count stays as Qt wrote it, so edits can change the listed objects but cannot add one to
    // the table.
    std::string rewritten = "xref\n0 " + std::to_string(*count) + "\n";
    for (qint64 k = 0; k < *count; ++k) {
        const std::string_view entry = view(held, entries + 20 * k, entries + 20 * (k + 1));
        const auto offset = number(entry.substr(0, 10));
        if (!offset || entry[10] != ' ' || (entry.substr(16) != " n \n" && entry.substr(16) != " f \n"))
            return false;
        // The first field of a free entry is the number of the next free object, not a byte
        // offset, and must not be moved.
        if (entry[17] == 'f') {
            rewritten += entry;
            continue;
        }
        char digits[16];
        // Padded to ten digits because readers find entries by their fixed size of 20 bytes.
        std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(moved(*offset)));
        rewritten += digits;
        rewritten += entry.substr(10);
    }
    rewritten += view(held, entries + 20 * *count, numberStart);
    // The table lies behind every edit, so it moves by the sum of all shifts.
    rewritten += std::to_string(moved(*xref));
    rewritten += view(held, numberEnd);
    return put(body) && put(QByteArray::fromStdString(rewritten));
}

} // namespace kb
