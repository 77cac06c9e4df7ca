// PDF painter over QPdfWriter and QPainter.
#include "Services/Reports/PDFPainter.h"

#include "Services/Reports/PDFGlyphTexts.h"
#include "Services/Reports/PDFJPEGPassthrough.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <unordered_map>

namespace kb {

namespace {

// Fonts are measured on a 72 dpi device so that sizes in points equal page units.
const QImage& measuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835); // 72 dpi
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

// Qt's PDF engine deflates each page's content through two fresh 10 MB buffers. glibc sets its mmap
// threshold to the size of a freed mapped block and its trim threshold to twice that, so after the
// first page the buffers come from the heap top and, freed, make up just enough to be trimmed off:
// every page then grows the heap, faults its pages in and gives them back. Freeing one 30 MB block
// first (the same as any large picture freed earlier in the process does) keeps them in the heap.
void keepLargeBuffersInTheHeap() {
    static const bool done = [] {
        void* volatile block = std::malloc(30 << 20);
        std::free(block);
        return true;
    }();
    (void)done;
}

// Whether the font's glyphs are pictures (colour emoji and other colour or bitmap fonts). Qt's PDF
// writer embeds such a font as outlines it does not have, and every glyph of it disappears; they are
// drawn as images instead. Asked once a face: a colour font's tables are megabytes.
bool drawnAsImages(const QRawFont& font) {
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, bool> known;
    const auto key = std::make_pair(font.familyName(), font.styleName());
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    const auto has = [&](const char* table) { return !font.fontTable(table).isEmpty(); };
    const bool pictures = has("CBDT") || has("sbix") || has("COLR") || has("SVG ") ||
                          !(has("glyf") || has("CFF ") || has("CFF2"));
    std::lock_guard lock(mutex);
    known.emplace(key, pictures);
    return pictures;
}

// Glyph images are drawn at four times the text's size: 288 dpi on paper.
constexpr double kGlyphImageScale = 4;

// A glyph drawn into a transparent image, and where the image lies around the glyph's origin (points).
struct GlyphImage {
    QImage image;
    QRectF bounds;
};

GlyphImage glyphImage(const QRawFont& font, quint32 glyph) {
    // A colour font reached as a fallback paints in one colour, and one taken as the font itself in
    // its own: the face is asked for by name at the larger size.
    QFont named(font.familyName());
    named.setStyleName(font.styleName());
    named.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * kGlyphImageScale))));
    QRawFont large = QRawFont::fromFont(named);
    if (!large.isValid() || large.familyName() != font.familyName() ||
        large.styleName() != font.styleName()) {
        large = font;
        large.setPixelSize(font.pixelSize() * kGlyphImageScale);
    }
    const double scale = large.pixelSize() / font.pixelSize();
    const QRectF drawn = large.boundingRect(glyph);
    if (drawn.isEmpty())
        return {};
    QImage image(int(std::ceil(drawn.width())) + 2, int(std::ceil(drawn.height())) + 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QGlyphRun run;
    run.setRawFont(large);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(1 - drawn.left(), 1 - drawn.top())});
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.end();
    return {image, QRectF((drawn.left() - 1) / scale, (drawn.top() - 1) / scale, image.width() / scale,
                          image.height() / scale)};
}

// A text item's text on one line: the line breaks a single-line drawing shows as spaces.
QString singleLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return line;
}

qsizetype glyphCount(const QList<QGlyphRun>& runs) {
    qsizetype n = 0;
    for (const QGlyphRun& run : runs)
        n += run.glyphIndexes().size();
    return n;
}

// The glyphs of each character of a line (a surrogate pair is one character): the shaping ties each
// glyph to the characters it stands for, one glyph to a letter or to a whole joined emoji. A joiner or
// a selector that the shaping drew nothing for has none. Grapheme clusters would not do: Qt parts a
// flag's two letters after an emoji.
struct CharacterGlyphs {
    qsizetype start = 0;
    qsizetype length = 1;
    QList<QGlyphRun> runs;
};

std::vector<CharacterGlyphs> characterGlyphs(const QTextLayout& layout, const QString& text) {
    std::vector<CharacterGlyphs> characters;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length =
            text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
        characters.push_back({at, length, layout.glyphRuns(int(at), int(length))});
        at += length;
    }
    return characters;
}

// The same glyphs in the same places (two faces in a row are two glyphs).
bool sameGlyphs(const QList<QGlyphRun>& a, const QList<QGlyphRun>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i].rawFont() == b[i].rawFont()) || a[i].glyphIndexes() != b[i].glyphIndexes() ||
            a[i].positions() != b[i].positions())
            return false;
    return true;
}

// A line of several fonts as runs in the text's order, one stretch of a font after another, as Qt draws
// a line itself: readers take a PDF's text in the order it is drawn, and one run a font would put the
// name's emoji before or after the rest of it.
QList<QGlyphRun> runsInTextOrder(const QTextLayout& layout, const std::vector<CharacterGlyphs>& characters,
                                 const QList<QGlyphRun>& runs) {
    QList<QGlyphRun> ordered;
    // A stretch whose characters came out in two fonts at once is drawn from left to right.
    const auto add = [&](qsizetype from, qsizetype to) {
        auto stretch = layout.glyphRuns(int(from), int(to - from));
        std::stable_sort(stretch.begin(), stretch.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
            return a.positions().value(0).x() < b.positions().value(0).x();
        });
        ordered += stretch;
    };
    qsizetype from = 0;
    QRawFont font;
    for (const CharacterGlyphs& c : characters) {
        if (c.runs.isEmpty())
            continue;
        if (from < c.start && (c.runs.size() > 1 || !(c.runs.front().rawFont() == font))) {
            add(from, c.start);
            from = c.start;
        }
        font = c.runs.size() > 1 ? QRawFont() : c.runs.front().rawFont();
    }
    if (!characters.empty())
        add(from, characters.back().start + characters.back().length);
    return glyphCount(ordered) == glyphCount(runs) ? ordered : runs;
}

// A text laid out: its runs in drawing order, and the glyphs that stand for characters Qt's PDF writer
// cannot map back, with those characters.
struct LaidOutText {
    struct Name {
        QRawFont font;
        quint32 glyph;
        QString text;
    };
    QList<QGlyphRun> runs;
    std::vector<Name> names;
};

// Each glyph that stands for several characters (an emoji with its modifiers, a family, a flag) or for
// one beyond U+FFFF, with those characters: the characters of a glyph are those that gave it, and the
// joiners and selectors behind them that gave none. Characters no installed font has are drawn as the
// missing glyph and cannot be named.
std::vector<LaidOutText::Name> glyphNames(const std::vector<CharacterGlyphs>& characters,
                                          const QString& text) {
    std::vector<LaidOutText::Name> names;
    for (size_t i = 0; i < characters.size();) {
        size_t end = i + 1;
        while (end < characters.size() &&
               (characters[end].runs.isEmpty() || sameGlyphs(characters[end].runs, characters[i].runs)))
            ++end;
        const qsizetype from = characters[i].start;
        const qsizetype length = characters[end - 1].start + characters[end - 1].length - from;
        if (length > 1 && glyphCount(characters[i].runs) == 1)
            for (const QGlyphRun& run : characters[i].runs)
                if (!run.glyphIndexes().isEmpty() && run.glyphIndexes().front() != 0)
                    names.push_back({run.rawFont(), run.glyphIndexes().front(), text.mid(from, length)});
        i = end;
    }
    return names;
}

LaidOutText layOut(const PDFItem& item, QPaintDevice* device) {
    const QString text = singleLine(item.text);
    QTextLayout layout(text, PDFText::font(item.font), device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    LaidOutText laidOut{layout.glyphRuns(), {}};
    // Lines of one font with no character beyond the first accents need neither (nearly all of them).
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (plain && laidOut.runs.size() <= 1)
        return laidOut;
    const auto characters = characterGlyphs(layout, text);
    laidOut.names = glyphNames(characters, text);
    if (laidOut.runs.size() > 1)
        laidOut.runs = runsInTextOrder(layout, characters, laidOut.runs);
    return laidOut;
}

} // namespace

namespace PDFText {

QFont font(const PDFFont& spec) {
    QFont f =
        QFontDatabase::systemFont(spec.monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    f.setPointSizeF(spec.size);
    switch (spec.weight) {
    case PDFFontWeight::regular:
        f.setWeight(QFont::Normal);
        break;
    case PDFFontWeight::medium:
        f.setWeight(QFont::Medium);
        break;
    case PDFFontWeight::semibold:
        f.setWeight(QFont::DemiBold);
        break;
    case PDFFontWeight::bold:
        f.setWeight(QFont::Bold);
        break;
    }
    return f;
}

double textWidth(const std::string& text, const PDFFont& spec) {
    return QFontMetricsF(font(spec), &measuringDevice()).horizontalAdvance(QString::fromStdString(text));
}

std::string elided(const std::string& text, const PDFFont& spec, double width, bool middle) {
    const QFontMetricsF metrics(font(spec), &measuringDevice());
    return metrics.elidedText(QString::fromStdString(text), middle ? Qt::ElideMiddle : Qt::ElideRight, width)
        .toStdString();
}

} // namespace PDFText

namespace {

// Qt's PDF writer's bytes, buffered into a native save file: the path's own bytes are the name (it need
// not be UTF-8), and a failed write keeps the system's reason ("No space left on device"), where Qt's
// save file reports a write that failed before its commit as "Unknown error".
class NativeSaveFile : public QIODevice {
public:
    NativeSaveFile(std::filesystem::path destination, PreviewFileSync sync)
        : file_(std::move(destination)), sync_(sync) {}
    ~NativeSaveFile() override { cancel(); }

    // 0, or the errno of the failure.
    int create() {
        if (const int error = file_.open())
            return error;
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return 0;
    }
    // The first failure's errno, or 0.
    int failure() const { return error_; }
    // Writes what is buffered, flushes the file unless its caller does, and renames it into place: 0,
    // or the errno of the failure.
    int commit() {
        if (flushBuffer())
            fail(file_.commit(sync_ == PreviewFileSync::waitForDisk));
        cancel();
        return error_;
    }
    // Drops the temporary unless it was renamed into place.
    void cancel() {
        file_.cancel();
        if (isOpen())
            QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (error_)
            return -1;
        buffer_.append(data, std::size_t(size));
        return buffer_.size() < kBufferBytes || flushBuffer() ? size : -1;
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 16;

    void fail(int error) {
        if (!error_)
            error_ = error;
    }
    bool flushBuffer() {
        if (!error_ && !buffer_.empty())
            fail(file_.write(buffer_));
        buffer_.clear();
        return !error_;
    }

    NativeFiles::SaveFile file_;
    PreviewFileSync sync_;
    int error_ = 0;
    std::string buffer_;
};

} // namespace

struct PDFPainter::Impl {
    std::filesystem::path destination;
    std::unique_ptr<NativeSaveFile> file;
    // Qt writes into the file through this, which places the stills' JPEG bytes.
    std::unique_ptr<PDFPassthroughDevice> device;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    bool pageOpen = false;
    PDFGlyphTexts texts;
    std::map<std::tuple<QString, QString, double, quint32>, GlyphImage> glyphImages;

    std::vector<std::pair<QRawFont, bool>> pictureFonts;  // drawnAsImages() of the raw fonts seen
    std::unordered_map<std::string, LaidOutText> laidOut; // by text and font

    bool pictures(const QRawFont& font);
    void drawText(const PDFItem& item);
    void drawGlyphImages(const QGlyphRun& run, QPointF origin);
    void drawInvisibly(const QGlyphRun& run, QPointF origin);

    [[noreturn]] void fail(const std::string& why) const {
        throw ReportFileError(ReportFileError::Code::fileWriteUnknown, cannotWriteMessage(destination, why));
    }
    [[noreturn]] void fail(int error) const { fail(std::generic_category().message(error)); }
    // The file's own failure when there was one, else what went wrong in the PDF writer.
    [[noreturn]] void failWriting(const std::string& otherwise) const {
        if (file->failure())
            fail(file->failure());
        fail(otherwise);
    }
};

// The text is laid out and drawn glyph run by glyph run, so that the glyphs Qt writes are known (for
// PDFGlyphTexts) and a font whose glyphs are pictures can be drawn as images: the pictures as they
// look, and the same glyphs as invisible text, which readers copy and search.
void PDFPainter::Impl::drawText(const PDFItem& item) {
    // Report pages repeat their labels and values ("Lens: Unknown") thousands of times: a text is laid
    // out once, and the texts kept are let go now and then.
    char size[32];
    const auto [end, error] = std::to_chars(size, size + sizeof size, item.font.size);
    const std::string key = item.text + '\0' + char('0' + int(item.font.weight)) +
                            (item.font.monospaced ? 'm' : 'p') +
                            std::string(size, error == std::errc() ? end : size);
    auto it = laidOut.find(key);
    if (it == laidOut.end()) {
        if (laidOut.size() >= 4096)
            laidOut.clear();
        it = laidOut.emplace(key, layOut(item, writer.get())).first;
    }
    const QPointF origin = item.rect.topLeft();
    for (const QGlyphRun& run : it->second.runs) {
        if (run.glyphIndexes().isEmpty())
            continue;
        if (pictures(run.rawFont())) {
            drawGlyphImages(run, origin);
            drawInvisibly(run, origin);
        } else {
            painter.drawGlyphRun(origin, run);
            texts.drawn(run);
        }
    }
    for (const auto& name : it->second.names)
        texts.name(name.font, name.glyph, name.text);
}

bool PDFPainter::Impl::pictures(const QRawFont& font) {
    for (const auto& [seen, answer] : pictureFonts)
        if (seen == font)
            return answer;
    pictureFonts.emplace_back(font, drawnAsImages(font));
    return pictureFonts.back().second;
}

// Each glyph on its own, one em wide in the PDF (PDFGlyphTexts gives the font that width) and
// stretched to the room the line gives it, so that a reader finds the next character where it is
// drawn. A joiner or selector that the line gives no room has no text to take.
void PDFPainter::Impl::drawInvisibly(const QGlyphRun& run, QPointF origin) {
    const QRawFont& font = run.rawFont();
    const auto glyphs = run.glyphIndexes();
    const auto positions = run.positions();
    const auto advances = font.advancesForGlyphIndexes(glyphs);
    painter.save();
    painter.setPen(Qt::transparent);
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const bool next = i + 1 < positions.size() && positions[i + 1].x() >= positions[i].x();
        const double room = next ? positions[i + 1].x() - positions[i].x() : advances.value(i).x();
        if (room <= 0 || font.pixelSize() <= 0)
            continue;
        QGlyphRun one;
        one.setRawFont(font);
        one.setGlyphIndexes({glyphs[i]});
        one.setPositions({QPointF(0, positions[i].y())});
        painter.save();
        painter.translate(origin.x() + positions[i].x(), origin.y());
        painter.scale(room / font.pixelSize(), 1);
        painter.drawGlyphRun(QPointF(0, 0), one);
        painter.restore();
        texts.drawn(one, true);
    }
    painter.restore();
}

void PDFPainter::Impl::drawGlyphImages(const QGlyphRun& run, QPointF origin) {
    const QRawFont& font = run.rawFont();
    const auto glyphs = run.glyphIndexes();
    const auto positions = run.positions();
    painter.save();
    painter.setRenderHint(QPainter::LosslessImageRendering);
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        // One image a glyph and size, so that the PDF holds each picture once.
        const auto key = std::make_tuple(font.familyName(), font.styleName(), font.pixelSize(), glyphs[i]);
        auto it = glyphImages.find(key);
        if (it == glyphImages.end())
            it = glyphImages.emplace(key, glyphImage(font, glyphs[i])).first;
        if (!it->second.image.isNull())
            painter.drawImage(it->second.bounds.translated(origin + positions[i]), it->second.image);
    }
    painter.restore();
}

PDFPainter::PDFPainter(const std::filesystem::path& destination, QSizeF pageSize, const std::string& title,
                       PreviewFileSync sync)
    : impl_(std::make_unique<Impl>()) {
    keepLargeBuffersInTheHeap();
    impl_->destination = destination;
    impl_->file = std::make_unique<NativeSaveFile>(destination, sync);
    if (const int error = impl_->file->create())
        impl_->fail(error);
    impl_->device = std::make_unique<PDFPassthroughDevice>(impl_->file.get());
    impl_->writer = std::make_unique<QPdfWriter>(impl_->device.get());
    impl_->writer->setResolution(72);
    impl_->writer->setCreator("Kestrelbay");
    impl_->writer->setTitle(QString::fromStdString(title));
    const bool landscape = pageSize.width() > pageSize.height();
    const QSizeF portrait = landscape ? pageSize.transposed() : pageSize;
    impl_->writer->setPageLayout(
        QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

PDFPainter::~PDFPainter() {
    if (impl_->painter.isActive())
        impl_->painter.end();
    impl_->writer.reset();
    impl_->file->cancel();
}

void PDFPainter::drawPage(const PDFPage& page) {
    QPainter& painter = impl_->painter;
    if (!painter.isActive()) {
        if (!painter.begin(impl_->writer.get()))
            impl_->failWriting("the PDF could not be started");
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    } else {
        impl_->writer->newPage();
    }
    for (const PDFItem& item : page.items) {
        switch (item.kind) {
        case PDFItem::Kind::fill:
            painter.fillRect(item.rect, item.color);
            break;
        case PDFItem::Kind::image:
            if (item.jpeg)
                impl_->device->expect(item.jpeg);
            painter.drawImage(item.rect, item.image);
            if (item.jpeg && !impl_->device->place())
                impl_->failWriting("an image could not be placed");
            break;
        case PDFItem::Kind::text:
            painter.setPen(item.color);
            impl_->drawText(item);
            break;
        }
    }
}

void PDFPainter::finish() {
    if (!impl_->painter.isActive())
        drawPage(PDFPage{});
    impl_->device->beginTail();
    const PDFTailEditor completeTextMaps = [this](const QByteArray& tail,
                                                  const std::vector<PDFTailObject>& objects) {
        return impl_->texts.edits(tail, objects);
    };
    if (!impl_->painter.end() || !impl_->device->finish(completeTextMaps))
        impl_->failWriting("the PDF could not be completed");
    impl_->writer.reset();
    if (const int error = impl_->file->commit())
        impl_->fail(error);
}

} // namespace kb
