// PDF painter over QPdfWriter and QPainter.
#include "Services/Reports/PDFPainter.h"

#include "Services/Reports/PDFJPEGPassthrough.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <system_error>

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
            painter.setFont(PDFText::font(item.font));
            painter.setPen(item.color);
            painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                             QString::fromStdString(item.text));
            break;
        }
    }
}

void PDFPainter::finish() {
    if (!impl_->painter.isActive())
        drawPage(PDFPage{});
    impl_->device->beginTail();
    if (!impl_->painter.end() || !impl_->device->finish())
        impl_->failWriting("the PDF could not be completed");
    impl_->writer.reset();
    if (const int error = impl_->file->commit())
        impl_->fail(error);
}

} // namespace kb
