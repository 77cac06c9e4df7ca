// The menu bar's items and their enabled states.
#include "Views/MenuCommands.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/CheckForUpdatesMenuItem.h"
#include "Views/ClipColorProfileMenu.h"
#include "Views/ClipDesqueezeMenu.h"
#include "Views/ClipLUTMenu.h"
#include "Views/RefreshCoalescer.h"
#include "Views/StandardKeys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kb {

namespace {

QAction* addItem(QMenu* menu, const QString& title, const QString& name,
                 const QList<QKeySequence>& keys = {}) {
    auto* action = menu->addAction(title);
    action->setObjectName(name);
    action->setShortcuts(keys);
    return action;
}

// The text control the edit commands act on: the focused line or text field, or the field of a
// focused editable combo box; none for anything else (the clip table keeps its own keys).
QWidget* focusedTextControl() {
    QWidget* focus = QApplication::focusWidget();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

void sendToFocus(const char* slot) {
    if (QWidget* text = focusedTextControl())
        QMetaObject::invokeMethod(text, slot);
}

} // namespace

MenuCommands::MenuCommands(QMenuBar& bar, ScanStore& store, SettingsStore& settings, Updater& updater,
                           AppActions app, QObject* parent)
    : QObject(parent), store_(store), settings_(settings), file_(bar.addMenu(QStringLiteral("&File"))),
      edit_(bar.addMenu(QStringLiteral("&Edit"))), help_(bar.addMenu(QStringLiteral("&Help"))),
      refresh_(new RefreshCoalescer([this] { refresh(); }, this)) {
    file_->setObjectName(QStringLiteral("fileMenu"));
    edit_->setObjectName(QStringLiteral("editMenu"));
    help_->setObjectName(QStringLiteral("helpMenu"));

    // File: the standard new-item group, then the session's folder and scan commands.
    // Every item a pointer reaches has a mnemonic; the standard commands have their keys in every
    // platform theme (StandardKeys.h).
    auto* newWindow = addItem(file_, QStringLiteral("&New Window"), QStringLiteral("newWindowAction"),
                              standardKeys(QKeySequence::New));
    connect(newWindow, &QAction::triggered, this, [app] {
        if (app.newWindow)
            app.newWindow();
    });
    auto* choose = addItem(file_, QStringLiteral("&Choose Source Folder..."),
                           QStringLiteral("chooseSourceAction"), {QKeySequence(Qt::CTRL | Qt::Key_O)});
    connect(choose, &QAction::triggered, this, [this] { store_.chooseSource(settings_); });
    scan_ = addItem(file_, QStringLiteral("&Start Scan"), QStringLiteral("scanAction"),
                    {QKeySequence(Qt::CTRL | Qt::Key_Period)});
    connect(scan_, &QAction::triggered, this, &MenuCommands::scanOrCancel);
    file_->addSeparator();
    auto* settingsItem = addItem(file_, QStringLiteral("Se&ttings..."), QStringLiteral("settingsAction"),
                                 standardKeys(QKeySequence::Preferences));
    connect(settingsItem, &QAction::triggered, this, [app] {
        if (app.showSettings)
            app.showSettings();
    });
    file_->addSeparator();
    auto* close = addItem(file_, QStringLiteral("Close &Window"), QStringLiteral("closeWindowAction"),
                          standardKeys(QKeySequence::Close));
    connect(close, &QAction::triggered, this, [&bar] {
        if (QWidget* window = bar.window())
            window->close();
    });
    auto* quit = addItem(file_, QStringLiteral("&Quit"), QStringLiteral("quitAction"),
                         standardKeys(QKeySequence::Quit));
    connect(quit, &QAction::triggered, this, [app] {
        if (app.quit)
            app.quit();
    });

    // Edit: the pasteboard group with the standard keys, on while a text control has the focus
    // (off otherwise, so the clip table's own Select All key stays its own), then the clip commands.
    const struct {
        const char* title;
        const char* slot;
        QKeySequence::StandardKey key;
    } pasteboard[] = {{"Cu&t", "cut", QKeySequence::Cut},
                      {"&Copy", "copy", QKeySequence::Copy},
                      {"&Paste", "paste", QKeySequence::Paste},
                      {"Select &All", "selectAll", QKeySequence::SelectAll}};
    for (const auto& item : pasteboard) {
        auto* action =
            addItem(edit_, QString::fromLatin1(item.title),
                    QString::fromLatin1(item.slot) + QStringLiteral("Action"), standardKeys(item.key));
        connect(action, &QAction::triggered, this, [slot = item.slot] { sendToFocus(slot); });
        pasteboard_ << action;
    }
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, &MenuCommands::followFocus);
    followFocus();
    edit_->addSeparator();
    // Space is the clip table's own key; here it is only shown, so it never takes Space from a
    // focused button or switch.
    quickLook_ = addItem(edit_, QStringLiteral("&Quick Look"), QStringLiteral("quickLookAction"),
                         {QKeySequence(Qt::Key_Space)});
    quickLook_->setShortcutContext(Qt::WidgetShortcut);
    connect(quickLook_, &QAction::triggered, this, [this] { store_.quickLookSelection(); });
    open_ = addItem(edit_, QStringLiteral("&Open"), QStringLiteral("openAction"));
    connect(open_, &QAction::triggered, this, [this] { store_.openSelection(settings_); });
    edit_->addSeparator();
    showDetails_ = addItem(edit_, QStringLiteral("Show Clip &Details"), QStringLiteral("showDetailsAction"));
    connect(showDetails_, &QAction::triggered, this, [this] { store_.showDetailsForSelection(); });
    regenerate_ =
        addItem(edit_, QStringLiteral("&Regenerate Preview"), QStringLiteral("regeneratePreviewAction"));
    connect(regenerate_, &QAction::triggered, this,
            [this] { store_.regenerateThumbnailsForSelection(settings_); });
    edit_->addMenu(new ClipColorProfileMenu(store, settings, edit_));
    edit_->addMenu(new ClipLUTMenu(store, settings, edit_));
    edit_->addMenu(new ClipDesqueezeMenu(store, edit_));

    // Help: about, then the update check (Linux has no application menu to hold it).
    auto* about = addItem(help_, QStringLiteral("&About Kestrelbay"), QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, [app] {
        if (app.about)
            app.about();
    });
    help_->addAction(new CheckForUpdatesMenuItem(updater, help_));

    refresh_->watch(store);
    connect(edit_, &QMenu::aboutToShow, this, &MenuCommands::refresh);
    connect(file_, &QMenu::aboutToShow, this, &MenuCommands::refresh);
    refresh();
}

void MenuCommands::refresh() {
    scan_->setText(store_.isScanning() ? QStringLiteral("Cancel &Scan") : QStringLiteral("&Start Scan"));
    quickLook_->setEnabled(store_.canQuickLookSelection());
    open_->setEnabled(store_.canOpenSelectionInDefaultApplication());
    showDetails_->setEnabled(!store_.selectedClipIDs().empty());
    regenerate_->setEnabled(store_.canRegeneratePreviewSelection());
}

void MenuCommands::followFocus() {
    const bool text = focusedTextControl() != nullptr;
    for (QAction* action : pasteboard_)
        action->setEnabled(text);
}

void MenuCommands::scanOrCancel() {
    if (store_.isScanning())
        store_.cancelScan();
    else
        store_.startScan(settings_);
}

} // namespace kb
