// The application object: it owns what lives as long as the process (the one settings store, the
// one scan session, the software updater), opens main windows that all show that one session, keeps
// the one settings window, and does the work that follows start-up.
#pragma once

#include "Views/MenuCommands.h"
#include "Views/SettingsWindow.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

// moc cannot parse the standard library's concepts, which the stores' headers pull in.
#ifndef Q_MOC_RUN
#include "Stores/ScanStoreEnvironment.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"

#include <functional>
#include <memory>
#include <vector>
#endif

namespace kb {

class MainWindow;
class ScanStore;
class Updater;
class UpdaterController;

// What the application talks to outside itself; tests replace any part.
struct KestrelbayAppEnvironment {
    SettingsStoreEnvironment settings;
    ScanStoreEnvironment scan;
    std::shared_ptr<SettingsBackend> updaterSettings; // null: the user-defaults database
    bool startUpdater = true;
    // The launch-time cache pruning, run without waiting; null: a detached low-priority prune.
    std::function<void()> pruneCaches;
    SettingsWindowEnvironment settingsWindow;
};

class KestrelbayApp : public QObject {
    Q_OBJECT
public:
    explicit KestrelbayApp(KestrelbayAppEnvironment environment = {}, QObject* parent = nullptr);
    ~KestrelbayApp() override;

    SettingsStore& settings() const { return *settings_; }
    ScanStore& scanStore() const { return *scanStore_; }
    Updater& updater() const;

    // Opens and shows a main window on the Scan section with HTML, PDF and CSV chosen.
    MainWindow* newWindow();
    // The main windows still open, oldest first.
    std::vector<MainWindow*> windows() const;
    // Shows the one settings window, on its General tab when it was closed.
    SettingsWindow* showSettings();
    SettingsWindow* settingsWindow() const { return settingsWindow_; }
    // The application's icon in every size it is drawn in; every window carries it.
    static QIcon applicationIcon();
    // After the first window is up: bring it forward and prune the caches in the background.
    void finishLaunching();

private:
    MenuCommands::AppActions appActions();
    // The active main window, else the newest one; none when no main window is open.
    MainWindow* frontWindow() const;
    void about();

    KestrelbayAppEnvironment environment_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<ScanStore> scanStore_;
    UpdaterController* updaterController_;
    std::vector<QPointer<MainWindow>> windows_;
    QPointer<SettingsWindow> settingsWindow_;
};

} // namespace kb
