// The application's settings window: one top-level window over the settings view, opened on
// its General tab.
#pragma once

#include "Views/SettingsView.h"

namespace kb {

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(SettingsStore& settings, Updater& updater, SettingsWindowEnvironment environment = {},
                   QWidget* parent = nullptr);

    // Shows the window and brings it to the front. A window that was closed opens again on
    // the General tab with every pane read afresh from the store.
    void present();

    SettingsView* view() const { return view_; }

private:
    SettingsStore& settings_;
    Updater& updater_;
    SettingsWindowEnvironment env_;
    SettingsView* view_ = nullptr;
    bool opened_ = false;
};

} // namespace kb
