// Settings window.
#include "Views/SettingsWindow.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace kb {

SettingsWindow::SettingsWindow(SettingsStore& settings, Updater& updater,
                               SettingsWindowEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), updater_(updater), env_(std::move(environment)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SettingsView(settings_, updater_, env_);
    layout->addWidget(view_);
    setMinimumSize(720, 500);
    resize(820, 560);
    // A dialog-like window: Escape and the standard close key (Ctrl+W) put it away.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        if (!keys.contains(key))
            keys << key;
    auto* close = new QShortcut(this);
    close->setKeys(keys);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::present() {
    if (!isVisible() && opened_) {
        view_->hide();
        view_->deleteLater();
        view_ = new SettingsView(settings_, updater_, env_);
        layout()->addWidget(view_);
    }
    opened_ = true;
    show();
    raise();
    activateWindow();
}

} // namespace kb
