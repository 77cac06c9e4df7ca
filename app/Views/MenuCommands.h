// The menu bar of a main window: the application's standard menus (new window, settings, close,
// quit, the edit commands, about) and the session's commands: choosing a folder, starting or
// cancelling a scan, Quick Look, opening, clip details, regenerating stills, the per-clip override
// submenus and the update check. Titles and enabled states follow the stores as they change.
#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace kb {

class RefreshCoalescer;
class ScanStore;
class SettingsStore;
class Updater;

class MenuCommands : public QObject {
    Q_OBJECT
public:
    // What the application does for its standard commands.
    struct AppActions {
        std::function<void()> newWindow;
        std::function<void()> showSettings;
        std::function<void()> about;
        std::function<void()> quit;
    };

    MenuCommands(QMenuBar& bar, ScanStore& store, SettingsStore& settings, Updater& updater, AppActions app,
                 QObject* parent = nullptr);

    QMenu* editMenu() const { return edit_; }
    // Re-reads titles and enabled states now (they also follow the stores by themselves).
    void refresh();

private:
    // The pasteboard items are on while a text control has the focus.
    void followFocus();
    void scanOrCancel();

    ScanStore& store_;
    SettingsStore& settings_;
    QMenu* file_;
    QMenu* edit_;
    QMenu* help_;
    QAction* scan_;
    QAction* quickLook_;
    QAction* open_;
    QAction* showDetails_;
    QAction* regenerate_;
    QList<QAction*> pasteboard_; // Cut, Copy, Paste, Select All
    RefreshCoalescer* refresh_;
};

} // namespace kb
