// Settings window.
#include "Views/SettingsWindow.h"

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
