// The application object.
#include "App/KestrelbayApp.h"

#include "App/SessionLog.h"
#include "App/UpdaterController.h"
#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Tools/CacheMaintenanceService.h"
#include "Stores/QuickLookPreviewer.h"
#include "Stores/ScanStore.h"
#include "Views/DialogTextPrompt.h"
#include "Views/FileDialogOpenPanel.h"
#include "Views/MainWindow.h"
#include "Views/PreviewPanelWindow.h"
#include "Views/SettingsWindow.h"
#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

// The icon pictures are compiled into this library; a static library's resources are brought in
// by name.
static void loadIconResources() {
    Q_INIT_RESOURCE(Icons);
}

namespace kb {

namespace {

// The scan session's quick preview over the application's preview window, made when first needed;
// without a widget application there is no panel and previewing only records the items. The
// window shows the stills the session holds for a clip.
ScanStoreEnvironment withPreviewWindow(ScanStoreEnvironment environment,
                                       std::function<const ScanStore*()> store) {
    if (environment.quickLookPreviewer)
        return environment;
    auto window = std::make_shared<std::unique_ptr<PreviewPanelWindow>>();
    environment.quickLookPreviewer =
        std::make_shared<QuickLookPreviewer>([store, window]() -> QuickLookPanel* {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return nullptr;
            if (!*window)
                *window = std::make_unique<PreviewPanelWindow>([store](const std::filesystem::path& file) {
                    std::vector<std::filesystem::path> stills;
                    for (const ClipMetadata& clip : store()->clips())
                        if (clip.path == file.string())
                            stills.assign(clip.thumbnailPaths.begin(), clip.thumbnailPaths.end());
                    return stills;
                });
            return window->get();
        });
    return environment;
}

// The stores ask their questions through the application's dialogs unless a test gave its own.
KestrelbayAppEnvironment withDialogs(KestrelbayAppEnvironment environment) {
    if (!environment.settings.openPanel)
        environment.settings.openPanel = std::make_shared<FileDialogOpenPanel>();
    if (!environment.scan.openPanel)
        environment.scan.openPanel = std::make_shared<FileDialogOpenPanel>();
    if (!environment.scan.textPrompt)
        environment.scan.textPrompt = std::make_shared<DialogTextPrompt>();
    return environment;
}

} // namespace

QIcon KestrelbayApp::applicationIcon() {
    loadIconResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kestrelbay-%1.png").arg(size), QSize(size, size));
    return icon;
}

KestrelbayApp::KestrelbayApp(KestrelbayAppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(withDialogs(std::move(environment))),
      settings_(std::make_unique<SettingsStore>(environment_.settings)),
      scanStore_(std::make_unique<ScanStore>(
          withPreviewWindow(environment_.scan, [this] { return scanStore_.get(); }))),
      updaterController_(new UpdaterController(
          environment_.startUpdater,
          environment_.updaterSettings ? environment_.updaterSettings : standardSettingsBackend(), this)) {
    // Every window carries the icon; the desktop entry of the same name ties the windows to it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setWindowIcon(applicationIcon());
        QGuiApplication::setDesktopFileName(QStringLiteral("kestrelbay"));
        // Windows of Qt's own (a file dialog's folder prompt, say) carry the name too.
        QGuiApplication::setApplicationDisplayName(applicationName());
    }
    SessionLog::follow(*scanStore_, this);
    // What a report folder's recovery kept or put aside, at the start or in an export, goes to the
    // issues list, on the GUI thread.
    ReportFolderRecovery::setNoticeHandler(
        [store = scanStore_.get()](const ReportFolderRecovery::Notice& notice) {
            QMetaObject::invokeMethod(
                store,
                [store, notice] {
                    store->appendError({Uuid::random(), notice.folder.string(), notice.message});
                },
                Qt::QueuedConnection);
        });
    // A new run's dialogs open beside the source folder chosen last, as they would have in the run
    // that chose it.
    if (const auto& source = settings_->lastSourcePath())
        FileDialogOpenPanel::rememberChoice(*source);
}

KestrelbayApp::~KestrelbayApp() {
    ReportFolderRecovery::setNoticeHandler({});
    // Windows observe the stores: they go first.
    for (const auto& window : windows_)
        delete window.data();
    delete settingsWindow_.data();
}

Updater& KestrelbayApp::updater() const {
    return updaterController_->updater();
}

MainWindow* KestrelbayApp::newWindow() {
    MainWindow* anchor = frontWindow();
    auto* window = new MainWindow(*scanStore_, *settings_, updater(), appActions());
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.emplace_back(window);
    placeCentredOn(window, anchor);
    window->show();
    return window;
}

MainWindow* KestrelbayApp::frontWindow() const {
    const auto open = windows();
    for (MainWindow* window : open)
        if (window->isActiveWindow())
            return window;
    return open.empty() ? nullptr : open.back();
}

std::vector<MainWindow*> KestrelbayApp::windows() const {
    std::vector<MainWindow*> open;
    for (const auto& window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

SettingsWindow* KestrelbayApp::showSettings() {
    if (!settingsWindow_)
        settingsWindow_ = new SettingsWindow(*settings_, updater(), environment_.settingsWindow);
    if (!settingsWindow_->isVisible())
        placeCentredOn(settingsWindow_, frontWindow());
    settingsWindow_->present();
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
