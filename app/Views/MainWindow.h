// One main window: its own section and export formats, the content view over the shared stores,
// and its menu bar. At least 1040 by 680, more where its panes need it (a large font), less where
// the screen is smaller. It opens as large as its panes want to show their content uncut (the
// sidebar, the clip table's columns, the report bar; more with a larger font), within its screen.
#pragma once

#include "Views/MenuCommands.h"

#include <QMainWindow>

namespace kb {

class ContentView;
class ScanStore;
class SettingsStore;
class Updater;
class WindowState;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWindowWidth = 1040;
    static constexpr int minimumWindowHeight = 680;

    MainWindow(ScanStore& store, SettingsStore& settings, Updater& updater, MenuCommands::AppActions app,
               QWidget* parent = nullptr);

    // The size the window opens at: what its panes want, at least its least size, no more than the
    // screen holds beside the window's frame.
    QSize openingSize() const;

    WindowState& windowState() const { return *state_; }
    ContentView* content() const { return content_; }
    MenuCommands* menus() const { return menus_; }

protected:
    bool event(QEvent* event) override;

private:
    void followSection();
    void fitMinimumToContent();

    WindowState* state_;
    ContentView* content_;
    MenuCommands* menus_;
};

} // namespace kb
