// The quick preview window.
#include "Views/PreviewPanelWindow.h"

#include "Support/NativeFiles.h"
#include "Views/StandardKeys.h"
#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace kb {

// Shows one clip at a time from a data source it borrows. The two setters merely store the source
// and the index; nothing on screen changes until reloadData() reads both and refreshes title,
// caption and picture. The arrow keys move the index and go through the same reloadData(), so
// there is a single drawing path. Hiding the window keeps source and index as they are.
PreviewPanelWindow::PreviewPanelWindow(StillsOf stillsOf, QWidget* parent)
    : QWidget(parent, Qt::Window), stillsOf_(std::move(stillsOf)), image_(new QLabel), caption_(new QLabel) {
    setObjectName(QStringLiteral("quickLookPanel"));
    image_->setObjectName(QStringLiteral("quickLookImage"));
    caption_->setObjectName(QStringLiteral("quickLookCaption"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(320, 180);
    caption_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image_, 1);
    layout->addWidget(caption_);
    resize(800, 500);
    // Put away as the settings window is, with Escape and the standard close keys.
    closeOnKeys(this);
}

// A missing source counts as zero items, which empties the window instead of leaving the last clip
// on show.
void PreviewPanelWindow::reloadData() {
    const int count = source_ ? source_->numberOfPreviewItems() : 0;
    if (count == 0) {
        setWindowTitle(windowTitleFor({}));
        image_->clear();
        caption_->clear();
        return;
    }
    // The index is stored unchecked and the list may have shrunk since: index 7 with 3 items
    // becomes 2. The early return above matters here, as clamping needs an upper bound of at least
    // 0.
    index_ = std::clamp(index_, 0, count - 1);
    const std::filesystem::path& item = source_->previewItem(index_);
    const QString name = QString::fromStdString(NativeFiles::displayName(item.filename()));
    setWindowTitle(windowTitleFor(name));
    caption_->setText(QStringLiteral("%1 (%2 of %3)").arg(name).arg(index_ + 1).arg(count));
    const auto stills = stillsOf_ ? stillsOf_(item) : std::vector<std::filesystem::path>{};
    const QImage still = stills.empty() ? QImage() : NativeFiles::readImage(stills.front(), true);
    // Reached with a null image both when the clip has no stills and when no lookup function was
    // given.
    if (still.isNull()) {
        image_->setPixmap({});
        image_->setText(QStringLiteral("No preview available"));
    } else {
        // The label can still be tiny before its first layout, so the target is at least 320 by
        // 180. A 1920 by 1080 still in an 800 by 400 label becomes 711 by 400.
        image_->setPixmap(QPixmap::fromImage(still.scaled(image_->size().expandedTo({320, 180}),
                                                          Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void PreviewPanelWindow::makeKeyAndOrderFront() {
    // Opens over the window the preview was asked from, inside its screen; once open it stays where
    // the user has it.
    if (!isVisible())
        placeCentredOn(this, activeWindowFor(this));
    show();
    raise();
    activateWindow();
}

void PreviewPanelWindow::keyPressEvent(QKeyEvent* event) {
    const int count = source_ ? source_->numberOfPreviewItems() : 0;
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        hide();
    } else if (step != 0 && count > 0) {
        // Adding count keeps the left side of % from going negative. With 3 items, Left from index
        // 0 gives (0 - 1 + 3) % 3 = 2, and Right from 2 gives 6 % 3 = 0.
        index_ = (index_ + step + count) % count;
        reloadData();
    } else {
        QWidget::keyPressEvent(event);
    }
}

} // namespace kb
