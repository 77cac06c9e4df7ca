// The status line's layout and the scan button's states.
#include "Views/ScanStatusView.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kb {

namespace {

void makeProminent(QPushButton* button, const QColor& tint) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, tint);
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setMinimumHeight(30);
}

} // namespace

ScanStatusView::ScanStatusView(ScanStore& store, SettingsStore& settings, QWidget* presetPicker,
                               QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), path_(new ElidedLabel),
      progressText_(new ElidedLabel), progress_(new QProgressBar), presetPicker_(presetPicker),
      openFolder_(new QPushButton(QStringLiteral("Open Folder"))), scanButton_(new QPushButton),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)),
      escapeKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
    setObjectName(QStringLiteral("scanStatus"));
    path_->setObjectName(QStringLiteral("statusSourcePath"));
    progressText_->setObjectName(QStringLiteral("statusProgressText"));
    progress_->setObjectName(QStringLiteral("scanProgressBar"));
    openFolder_->setObjectName(QStringLiteral("openFolderButton"));
    scanButton_->setObjectName(QStringLiteral("scanButton"));

    ui::setTextStyle(path_, ui::TextStyle::headline);
    path_->setElideMode(Qt::ElideMiddle);
    ui::setForeground(progressText_, ui::color(ui::ColorRole::secondary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(path_);
    texts->addWidget(progressText_);

    progress_->setFixedWidth(150);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);

    IconRegistry::setSymbol(openFolder_, QStringLiteral("folder"), Qt::white);
    openFolder_->setMinimumWidth(120);
    makeProminent(openFolder_, ui::color(ui::ColorRole::secondary));
    scanButton_->setMinimumWidth(110);
    makeProminent(scanButton_, ui::color(ui::ColorRole::accent));
    connect(openFolder_, &QPushButton::clicked, this, [this] { store_.chooseSource(settings_); });
    connect(scanButton_, &QPushButton::clicked, this, &ScanStatusView::pressScan);

    for (QShortcut* key : {returnKey_, enterKey_, escapeKey_})
        key->setContext(Qt::WindowShortcut);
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

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    if (presetPicker_)
        controls->addWidget(presetPicker_);
    controls->addWidget(openFolder_);
    controls->addWidget(scanButton_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addLayout(texts, 1);
    layout->addWidget(progress_, 0, Qt::AlignVCenter);
    layout->addLayout(controls);

    for (auto signal : {&ScanStore::sourceChanged, &ScanStore::progressTextChanged,
                        &ScanStore::countersChanged, &ScanStore::scanStateChanged})
        connect(&store, signal, this, &ScanStatusView::refresh);
    refresh();
}

void ScanStatusView::refresh() {
    const auto& source = store_.sourceURL();
    path_->setText(source ? QString::fromStdString(source->string()) : QString());
    progressText_->setText(store_.progressText());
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
    IconRegistry::setSymbol(
        scanButton_, scanning ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"), Qt::white);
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
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

} // namespace kb
