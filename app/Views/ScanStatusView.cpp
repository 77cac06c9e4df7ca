// The status line's layout and the scan button's states.
#include "Views/ScanStatusView.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/BorderedButton.h"
#include "Views/ElidedLabel.h"
#include "Views/FocusRing.h"
#include "Views/IconRegistry.h"
#include "Views/ReturnKey.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace kb {

ScanStatusView::ScanStatusView(ScanStore& store, SettingsStore& settings, QWidget* presetPicker,
                               QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), path_(new ElidedLabel),
      progressText_(new ElidedLabel), counts_(new QLabel), progress_(new QProgressBar),
      presetPicker_(presetPicker), openFolder_(new BorderedButton(QStringLiteral("Open Folder"))),
      scanButton_(new QPushButton), returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)),
      escapeKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
    setObjectName(QStringLiteral("scanStatus"));
    path_->setObjectName(QStringLiteral("statusSourcePath"));
    progressText_->setObjectName(QStringLiteral("statusProgressText"));
    counts_->setObjectName(QStringLiteral("statusCounts"));
    progress_->setObjectName(QStringLiteral("scanProgressBar"));
    openFolder_->setObjectName(QStringLiteral("openFolderButton"));
    scanButton_->setObjectName(QStringLiteral("scanButton"));

    ui::setTextStyle(path_, ui::TextStyle::headline);
    path_->setElideMode(Qt::ElideMiddle);
    // The message elides at its end (a file name); the counts beside it never do.
    progressText_->setElideMode(Qt::ElideRight);
    counts_->setTextFormat(Qt::PlainText);
    counts_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    ui::setTextStyle(counts_, ui::TextStyle::callout);

    progress_->setFixedWidth(150);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);

    openFolder_->setMinimumHeight(30);
    scanButton_->setMinimumHeight(30);
    applyColours();
    connect(openFolder_, &QPushButton::clicked, this, [this] { store_.chooseSource(settings_); });
    connect(scanButton_, &QPushButton::clicked, this, &ScanStatusView::pressScan);

    for (QShortcut* key : {returnKey_, enterKey_, escapeKey_})
        key->setContext(Qt::WindowShortcut);
    // The window's Return, where the focused control does not take the key for itself.
    ReturnKey::install();
    const auto onReturn = [this] {
        if (!returnBelongsToFocusWidget() && !store_.isScanning() && scanButton_->isEnabled())
            pressScan();
    };
    connect(returnKey_, &QShortcut::activated, this, onReturn);
    connect(enterKey_, &QShortcut::activated, this, onReturn);
    connect(escapeKey_, &QShortcut::activated, this, [this] {
        if (store_.isScanning() && !store_.isCancellingScan())
            pressScan();
    });

    // The folder and the controls on the first lines; the scan's message, its counts and the bar on
    // the last, so the message has the pane's width rather than what the buttons leave.
    path_->setElidesAsPath(true);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(controlGap);
    bottom->addWidget(progressText_, 1);
    bottom->addWidget(counts_);
    bottom->addWidget(progress_, 0, Qt::AlignVCenter);

    lines_ = new QVBoxLayout(this);
    lines_->setSizeConstraint(QLayout::SetNoConstraint);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(6);
    lines_->addLayout(bottom);
    arrange(Arrangement::oneLine);

    for (auto signal : {&ScanStore::sourceChanged, &ScanStore::progressTextChanged,
                        &ScanStore::countersChanged, &ScanStore::scanStateChanged})
        connect(&store, signal, this, &ScanStatusView::refresh);
    // Of what the view shows only the folder and the scan button's title change what the first line
    // needs: the scan's progress, told after every file, leaves it as it is.
    for (auto signal : {&ScanStore::sourceChanged, &ScanStore::scanStateChanged})
        connect(&store, signal, this, &ScanStatusView::placeFolder);
    refresh();
    placeFolder();
}

int ScanStatusView::controlsWidth() const {
    int width = 0;
    for (const QWidget* control :
         {presetPicker_, static_cast<QWidget*>(openFolder_), static_cast<QWidget*>(scanButton_)})
        if (control && !control->isHidden())
            width += control->sizeHint().expandedTo(control->minimumSize()).width() + controlGap;
    return width - controlGap;
}

QSize ScanStatusView::minimumSizeHint() const {
    // The folder, the picker and each button on a line of its own.
    const QSize current = QWidget::minimumSizeHint();
    int widest = path_->minimumSizeHint().width();
    for (const QWidget* control :
         {presetPicker_, static_cast<QWidget*>(openFolder_), static_cast<QWidget*>(scanButton_)})
        if (control && !control->isHidden())
            widest = std::max(widest, control->minimumSizeHint().expandedTo(control->minimumSize()).width());
    return {widest, current.height()};
}

QSize ScanStatusView::sizeHint() const {
    return {std::max(path_->minimumSizeHint().width(), controlsWidth()), QWidget::sizeHint().height()};
}

void ScanStatusView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFolder();
}

ScanStatusView::Arrangement ScanStatusView::arrangementFor(int width) const {
    const int folder = path_->minimumSizeHint().width();
    const auto wide = [](const QWidget* control) {
        return control && !control->isHidden()
                   ? control->sizeHint().expandedTo(control->minimumSize()).width()
                   : 0;
    };
    if (width >= folder + controlGap + controlsWidth())
        return Arrangement::oneLine;
    if (width >= std::max(folder, controlsWidth()))
        return Arrangement::folderAbove;
    const int picker =
        presetPicker_ && !presetPicker_->isHidden() ? presetPicker_->minimumSizeHint().width() : 0;
    if (width >= std::max({folder, picker, wide(openFolder_) + controlGap + wide(scanButton_)}))
        return Arrangement::pickerAbove;
    return Arrangement::stacked;
}

void ScanStatusView::placeFolder() {
    const Arrangement fitting = arrangementFor(width());
    if (fitting != arrangement_)
        arrange(fitting);
}

void ScanStatusView::arrange(Arrangement arrangement) {
    arrangement_ = arrangement;
    // The same widgets move into new lines; deleting the old ones leaves the widgets alone.
    delete controlLines_;
    controlLines_ = new QVBoxLayout;
    controlLines_->setSpacing(lines_->spacing());
    lines_->insertLayout(0, controlLines_);
    // A line of controls stands at the trailing edge once the folder has a line of its own.
    const auto line = [this](std::initializer_list<QWidget*> widgets, QWidget* folder = nullptr) {
        auto* row = new QHBoxLayout;
        row->setSpacing(controlGap);
        if (folder)
            row->addWidget(folder, 1);
        else
            row->addStretch(1);
        for (QWidget* widget : widgets)
            if (widget)
                row->addWidget(widget);
        controlLines_->addLayout(row);
    };
    QWidget* const picker = presetPicker_;
    switch (arrangement) {
    case Arrangement::oneLine:
        line({picker, openFolder_, scanButton_}, path_);
        break;
    case Arrangement::folderAbove:
        controlLines_->addWidget(path_);
        line({picker, openFolder_, scanButton_});
        break;
    case Arrangement::pickerAbove:
        controlLines_->addWidget(path_);
        line({picker});
        line({openFolder_, scanButton_});
        break;
    case Arrangement::stacked:
        controlLines_->addWidget(path_);
        line({picker});
        line({openFolder_});
        line({scanButton_});
        break;
    }
    updateGeometry();
}

QString ScanStatusView::countsText(const ScanStore& store) {
    if (!store.isScanProgressVisible() || store.scanTotalFiles() <= 0)
        return {};
    const std::int64_t total = store.scanTotalFiles();
    QString text =
        QStringLiteral("Enriched %1 of %2").arg(std::min(store.scanCompletedFiles(), total)).arg(total);
    if (store.isGeneratingPreviews() || store.scanPreviewedFiles() > 0)
        text += QStringLiteral(" \u00B7 Previews %1 of %2")
                    .arg(std::min(store.scanPreviewedFiles() + store.scanSkippedFiles(), total))
                    .arg(total);
    return text;
}

void ScanStatusView::applyColours() {
    // Open Folder is an ordinary button in the style's own colours; Scan is the prominent one, on
    // the accent fill, so both read in a light and a dark palette.
    const QPalette colours = palette();
    IconRegistry::setSymbol(openFolder_, QStringLiteral("folder"), colours.color(QPalette::ButtonText));
    const QColor accent = ui::color(ui::ColorRole::accentFill, colours);
    const QColor onAccent = ui::color(ui::ColorRole::onAccent, colours);
    scanButton_->setStyleSheet(ui::accentButtonStyle(
        accent, QStringLiteral("color: %1; padding: 4px 14px;").arg(onAccent.name()),
        QStringLiteral("QPushButton:pressed { background: %1; }"
                       "QPushButton:disabled { background: %2; color: %3; }")
            .arg(accent.darker(115).name(), ui::withOpacity(accent, 0.45).name(QColor::HexArgb),
                 ui::withOpacity(onAccent, 0.8).name(QColor::HexArgb))));
    FocusRing::setProminent(scanButton_, true);
    scanButton_->setMinimumWidth(std::max(110, scanButton_->sizeHint().width()));
    // A thin track with the filled part in the accent colour: an empty bar reads as a bar, not as
    // a text field.
    progress_->setFixedHeight(6);
    progress_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                       "QProgressBar::chunk { border-radius: 3px; background: %2; }")
            .arg(ui::withOpacity(colours.color(QPalette::WindowText), 0.15).name(QColor::HexArgb),
                 ui::color(ui::ColorRole::control, colours).name()));
    ui::setForeground(progressText_, ui::color(ui::ColorRole::secondary, colours));
    ui::setForeground(counts_, ui::color(ui::ColorRole::secondary, colours));
    refreshScanSymbol();
}

void ScanStatusView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applyingColours_) {
        applyingColours_ = true;
        applyColours();
        applyingColours_ = false;
    }
}

void ScanStatusView::refreshScanSymbol() {
    const QString symbol =
        store_.isScanning() ? QStringLiteral("stop.circle") : QStringLiteral("play.circle");
    const QColor tint = ui::color(ui::ColorRole::onAccent, palette());
    // Asked for after every file a scan reads: drawn (at every icon size) only when it changes.
    if (symbol == IconRegistry::symbolOf(scanButton_) && tint == scanSymbolTint_)
        return;
    scanSymbolTint_ = tint;
    IconRegistry::setSymbol(scanButton_, symbol, tint);
}

void ScanStatusView::refresh() {
    const auto& source = store_.sourceURL();
    path_->setText(source ? QString::fromStdString(source->string()) : QString());
    const QString& hint = store_.progressHint();
    progressText_->setText(hint.isEmpty() ? store_.progressText()
                                          : store_.progressText() + QStringLiteral(" \u2014 ") + hint);
    const QString counts = countsText(store_);
    counts_->setText(counts);
    counts_->setVisible(!counts.isEmpty());
    progress_->setVisible(store_.isScanProgressVisible());
    progress_->setValue(int(std::lround(std::clamp(store_.scanProgress(), 0.0, 1.0) * 1000)));
    progress_->setToolTip(store_.scanProgressHelpText());
    if (presetPicker_)
        presetPicker_->setEnabled(!store_.isScanning());

    const bool scanning = store_.isScanning();
    const bool cancelling = store_.isCancellingScan();
    scanButton_->setText(!scanning    ? QStringLiteral("Scan")
                         : cancelling ? QStringLiteral("Cancelling...")
                                      : QStringLiteral("Cancel"));
    refreshScanSymbol();
    scanButton_->setEnabled(scanning ? !cancelling : source.has_value() && !cancelling);
    returnKey_->setEnabled(!scanning);
    enterKey_->setEnabled(!scanning);
    escapeKey_->setEnabled(scanning && !cancelling);
}

void ScanStatusView::pressScan() {
    // Read again now: the title may be a frame older than the store.
    if (store_.isScanning())
        store_.cancelScan();
    else
        store_.startScan(settings_);
}

bool ScanStatusView::returnBelongsToFocusWidget() const {
    return ReturnKey::isTakenBy(QApplication::focusWidget());
}

} // namespace kb
