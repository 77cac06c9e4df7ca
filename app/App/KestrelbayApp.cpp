// The application object.
#include "App/KestrelbayApp.h"

#include "App/UpdaterController.h"
#include "Services/CacheMaintenanceService.h"
#include "Stores/ScanStore.h"
#include "Views/MainWindow.h"
#include "Views/SoftwareUpdateSettingsView.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kb {

namespace {

// Stands in for the settings panes until they are part of the window.
QWidget* settingsPlaceholder(SettingsStore&, Updater& updater) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsPlaceholder"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 28, 40, 28);
    layout->addWidget(new SoftwareUpdateSettingsView(updater));
    layout->addStretch(1);
    return content;
}

} // namespace

KestrelbayApp::KestrelbayApp(KestrelbayAppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      settings_(std::make_unique<SettingsStore>(environment_.settings)),
      scanStore_(std::make_unique<ScanStore>(environment_.scan)),
      updaterController_(new UpdaterController(
          environment_.startUpdater,
          environment_.updaterSettings ? environment_.updaterSettings : standardSettingsBackend(), this)) {}

KestrelbayApp::~KestrelbayApp() {
    // Windows observe the stores: they go first.
    for (const auto& window : windows_)
        delete window.data();
    delete settingsWindow_.data();
}

Updater& KestrelbayApp::updater() const {
    return updaterController_->updater();
}

MainWindow* KestrelbayApp::newWindow() {
    auto* window = new MainWindow(*scanStore_, *settings_, updater(), appActions());
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.emplace_back(window);
    window->show();
    return window;
}

std::vector<MainWindow*> KestrelbayApp::windows() const {
    std::vector<MainWindow*> open;
    for (const auto& window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

QWidget* KestrelbayApp::showSettings() {
    if (!settingsWindow_) {
        settingsWindow_ = new QWidget(nullptr, Qt::Window);
        settingsWindow_->setObjectName(QStringLiteral("settingsWindow"));
        settingsWindow_->setWindowTitle(QStringLiteral("Settings"));
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
        settingsWindow_->setMinimumSize(720, 500);
        settingsWindow_->resize(820, 560);
        auto* layout = new QVBoxLayout(settingsWindow_);
        layout->setContentsMargins(0, 0, 0, 0);
        const auto make =
            environment_.makeSettingsContent ? environment_.makeSettingsContent : settingsPlaceholder;
        layout->addWidget(make(*settings_, updater()));
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
    return settingsWindow_;
}

void KestrelbayApp::finishLaunching() {
    if (const auto open = windows(); !open.empty()) {
        open.front()->raise();
        open.front()->activateWindow();
    }
    // The retention comes from the settings; whatever the pruning meets stays silent.
    if (environment_.pruneCaches)
        environment_.pruneCaches();
    else
        CacheMaintenanceService::pruneDefaultCacheInBackground(std::nullopt);
}

MenuCommands::AppActions KestrelbayApp::appActions() {
    MenuCommands::AppActions actions;
    actions.newWindow = [this] { newWindow(); };
    actions.showSettings = [this] { showSettings(); };
    actions.about = [this] { about(); };
    actions.quit = [] { QApplication::closeAllWindows(); };
    return actions;
}

void KestrelbayApp::about() {
    QMessageBox::about(windows().empty() ? nullptr : windows().back(), QStringLiteral("About Kestrelbay"),
                       QStringLiteral("Kestrelbay %1\nCamera media reports for film and video productions.")
                           .arg(QStringLiteral(KB_VERSION)));
}

} // namespace kb
