// The content of the settings window: the tab bar over a scrolling column that holds the pane
// of the selected tab. Every pane reads and writes the settings store directly.
#pragma once

#include "Views/SettingsTab.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace kb {

class ImageOpenPanel;
class SettingsStore;
class SettingsTabBar;
class Updater;
struct SDKProviderDiagnostics;

// What the settings window talks to besides the store; tests replace any of them.
struct SettingsWindowEnvironment {
    std::shared_ptr<ImageOpenPanel> imagePanel; // null: a file dialog
    std::function<void()> beep;                 // null: the desktop's alert sound
    // The RAW SDK tab's providers with their availability, asked afresh each time the tab is shown
    // and when the user's switches change; null: the default providers, none switched off (the pane
    // applies the user's switches itself).
    std::function<std::vector<SDKProviderDiagnostics>()> providerDiagnostics;
};

class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int paneMaximumWidth = 920; // padding included
    static constexpr int paneHorizontalPadding = 40;
    static constexpr int paneVerticalPadding = 28;
    static constexpr int minimumViewWidth = 720;
    static constexpr int minimumViewHeight = 500;

    SettingsView(SettingsStore& settings, Updater& updater, SettingsWindowEnvironment environment = {},
                 QWidget* parent = nullptr);

    SettingsTab selectedTab() const { return selectedTab_; }
    // Shows the tab's pane, built afresh.
    void setSelectedTab(SettingsTab tab);
    // Shows the tab `steps` after the one shown (before it when negative), round from the last to
    // the first, and gives its button the focus: Ctrl+Tab and Ctrl+Page Down, Ctrl+Shift+Tab and
    // Ctrl+Page Up.
    void turnTab(int steps);

    SettingsTabBar* tabBar() const { return tabBar_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The padded column holding the pane, and the pane itself.
    QWidget* paneColumn() const { return column_; }
    QWidget* pane() const { return pane_; }

private:
    QWidget* makePane(SettingsTab tab);

    SettingsStore& settings_;
    Updater& updater_;
    SettingsWindowEnvironment env_;
    SettingsTab selectedTab_ = SettingsTab::general;
    SettingsTabBar* tabBar_;
    QScrollArea* scroll_;
    QWidget* column_;
    QWidget* pane_ = nullptr;
};

} // namespace kb
