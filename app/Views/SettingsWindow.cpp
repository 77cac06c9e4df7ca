// Settings window.
#include "Views/SettingsWindow.h"

#include "Views/FieldStyle.h"
#include "Views/FocusRing.h"
#include "Views/ReturnKey.h"
#include "Views/StandardKeys.h"
#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"

#include <QVBoxLayout>

namespace kb {

SettingsWindow::SettingsWindow(SettingsStore& settings, Updater& updater,
                               SettingsWindowEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), updater_(updater), env_(std::move(environment)) {
    setObjectName(QStringLiteral("settingsWindow"));
    FocusRing::install();
    ReturnKey::install();
    FieldStyle::install();
    setWindowTitle(windowTitleFor(QStringLiteral("Settings")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SettingsView(settings_, updater_, env_);
    layout->addWidget(view_);
    // At least the view's minimum (720 by 500, wider for a large font), through the layout; no
    // more than the screen holds with a title bar.
    resize(QSize(820, 560).boundedTo(roomOnScreen(this)));
    // A dialog-like window: Escape and the standard close keys put it away.
    closeOnKeys(this);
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
