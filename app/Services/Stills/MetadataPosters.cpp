// Drawn cards that stand in for stills of clips no decoder can read.
#include "Services/Stills/MetadataPosters.h"

#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/MediaFormatNames.h"
#include "GenericRawKit/SystemColors.h"
#include "Services/Stills/StillFiles.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace kb::MetadataPosters {

namespace {

// The title is the format's name in the poster's words (mediaext::posterFormatName).
struct PosterRow {
    // Lower case and without the dot, because rowFor compares them exactly with what
    // StillFiles::lowerExtension returns.
    std::vector<std::string> extensions;
    const char* provider;
    RgbaColor accent;
};

// Serves the RAW row and is also the accent of extensions that have no row.
constexpr RgbaColor kGrey{0.7, 0.7, 0.72, 1};
constexpr RgbaColor kZorvBlue{0, 0.48, 0.82, 1};
constexpr RgbaColor kAudioGreen{0.2, 0.58, 0.38, 1};

// Built on the first call, so the table doesn't depend on SystemColors being initialised before
// this file's globals. It is never changed afterwards, which keeps the row pointers handed out by
// rowFor valid.
const std::vector<PosterRow>& rows() {
    static const std::vector<PosterRow> table{
        {{"r3d"}, "RED metadata available", {0.72, 0.06, 0.08, 1}},
        {{"cvr", "cvx", "mxf"}, "ZORV / MXF metadata available", kZorvBlue},
        {{"crm", "rmf"}, "Canon RAW metadata available", SystemColors::red},
        {{"zraw", "krw", "cine"}, "RAW metadata fallback available", kGrey},
        {{"wav", "bwf"}, "Audio metadata available", kAudioGreen},
    };
    return table;
}

// Scans rows in order and returns the first match, or null when no row lists the extension. An
// extension entered in two rows would get the earlier one. Callers must handle null with their own
// fallback.
const PosterRow* rowFor(const std::string& extension) {
    for (const auto& row : rows())
        for (const auto& e : row.extensions)
            if (e == extension)
                return &row;
    return nullptr;
}

// Alpha is fixed at 1, so the colour's own fourth component has no effect on the card.
QColor toQColor(RgbaColor c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

// Boxes are measured from the bottom-left corner; Qt draws from the top-left.
QRectF box(double x, double y, double w, double h) {
    // The title box (42, 92, 560, 44) gets top 360 - 92 - 44 = 224 and the provider box (42, 142,
    // 560, 26) gets 360 - 142 - 26 = 192, so a larger y lies higher on the card. The 360 is the
    // card height and must change together with the image size.
    return QRectF(x, 360 - y - h, w, h);
}

void drawText(QPainter& p, const QRectF& rect, const std::string& text, QFont font, const QColor& color) {
    // The saved state is restored at the end, otherwise this clip rectangle would also cut off the
    // texts drawn next.
    p.save();
    p.setClipRect(rect); // what does not fit stays out of the neighbouring boxes
    p.setFont(font);
    p.setPen(color);
    // Wrapping anywhere breaks a long file name without spaces at the box edge; the lines that
    // follow fall below the box and are clipped.
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, QString::fromStdString(text));
    p.restore();
}

QFont font(QFontDatabase::SystemFont kind, int pixels, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(kind);
    // A size in pixels keeps the text in proportion to the fixed 640 x 360 card whatever the
    // screen's resolution setting.
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

} // namespace

// An extension with a row takes its title from posterFormatName, whose result is dereferenced
// unchecked. An extension added to the table therefore needs a name there too.
std::string format(const std::string& extension) {
    if (rowFor(extension))
        return std::string(*mediaext::posterFormatName(extension));
    // Without a row the extension itself is the title: "mkv" becomes "MKV", and a file without an
    // extension gets an empty title.
    std::string upper = extension;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string provider(const std::string& extension) {
    const auto* row = rowFor(extension);
    // The fallback line belongs to extensions without a row, just as grey does in accentColor.
    return row ? row->provider : "Metadata available";
}

RgbaColor accentColor(const std::string& extension) {
    const auto* row = rowFor(extension);
    return row ? row->accent : kGrey;
}

std::vector<std::uint8_t> drawMetadataPoster(const std::filesystem::path& clip) {
    // Fonts and text drawing need the GUI application object. The cast gives null both when there
    // is no application and when it is a plain QCoreApplication, so either case ends here as an
    // exception before Qt's font code is reached.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    const std::string x = StillFiles::lowerExtension(clip);
    QImage image(640, 360, QImage::Format_RGBA8888);
    if (image.isNull())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    {
        // The inner block ends the painter before the image is converted and encoded, so that all
        // drawing is finished by then.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(box(0, 0, 640, 360), QColor::fromRgbF(0.07f, 0.075f, 0.085f, 1.0f));
        // A strip 12 pixels wide down the left edge carries the accent; the texts start at x = 42,
        // clear of it.
        p.fillRect(box(0, 0, 12, 360), toQColor(accentColor(x)));
        const QColor light = QColor::fromRgbF(0.78f, 0.78f, 0.78f, 1.0f);
        const QColor dim = QColor::fromRgbF(0.62f, 0.62f, 0.62f, 1.0f);
        drawText(p, box(42, 92, 560, 44), format(x), font(QFontDatabase::GeneralFont, 34, QFont::Bold),
                 Qt::white);
        drawText(p, box(42, 142, 560, 26), provider(x), font(QFontDatabase::GeneralFont, 18, QFont::Medium),
                 light);
        const QFont mono = font(QFontDatabase::FixedFont, 14, QFont::Normal);
        drawText(p, box(42, 198, 560, 24), clip.filename().string(), mono, dim);
        drawText(p, box(42, 228, 560, 22), kVendorLine, mono, dim);
    }
    // The JPEG is built in memory, which leaves the choice of file and the atomic write to the
    // caller.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Qt takes quality as a whole number from 0 to 100. Rounding matters because a product such as
    // 81.999 would be cut to 81 by a plain cast.
    writer.setQuality(int(std::lround(StillFiles::kJpegQuality * 100)));
    // JPEG has no alpha channel, so the picture goes to the encoder as plain RGB. A write that
    // reports success but yields no bytes counts as a failure too.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)) || bytes.isEmpty())
        throw ImageFileError(ImageFileError::Code::fileWriteUnknown);
    return {bytes.begin(), bytes.end()};
}

std::filesystem::path generateMetadataPoster(const std::filesystem::path& clip,
                                             const std::filesystem::path& into) {
    StillFiles::createFolder(into);
    const auto destination = into / (StillFiles::baseName(clip) + "-metadata.jpg");
    // The card is drawn before writeAtomically is entered, so a failed drawing leaves an earlier
    // poster at this path untouched.
    StillFiles::writeAtomically(destination, drawMetadataPoster(clip));
    return destination;
}

std::vector<std::filesystem::path> generateNumberedPosters(const std::filesystem::path& clip,
                                                           const std::filesystem::path& into,
                                                           std::int64_t count, const std::string& infix,
                                                           const std::string& title,
                                                           const std::string& reason, RgbaColor accent) {
    StillFiles::createFolder(into);
    // With the limits 1 to 6, a count of 0 or less still makes one poster and a count of 9 makes
    // six.
    const int n = StillFiles::clampedCount(count);
    const auto base = StillFiles::baseName(clip);
    std::vector<std::filesystem::path> posters;
    for (int k = 1; k <= n; ++k) {
        // Numbers start at 1: base "A001" with infix "-zorv-metadata-" gives
        // "A001-zorv-metadata-1.jpg" first. Another run with the same arguments replaces the same
        // files.
        const auto destination = into / (base + infix + std::to_string(k) + ".jpg");
        const auto jpeg = RawPreviewPoster::makeJPEG(title, reason, clip.filename().string(), accent, 640,
                                                     360, StillFiles::kJpegQuality);
        StillFiles::writeAtomically(destination, jpeg);
        // Recorded only after the write succeeded, so the returned list names finished files.
        posters.push_back(destination);
    }
    return posters;
}

std::vector<std::filesystem::path> generateZORVPosters(const std::filesystem::path& clip,
                                                       const std::filesystem::path& into, std::int64_t count,
                                                       const std::string& reason) {
    return generateNumberedPosters(clip, into, count, "-zorv-metadata-", "ZORV MXF", reason,
                                   SystemColors::blue);
}

} // namespace kb::MetadataPosters
