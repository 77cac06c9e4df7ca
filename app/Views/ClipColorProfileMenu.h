// "Set Color/Gamma": one item per colour profile preset, applied to the selected clips. The menu
// itself is never disabled; its items are while nothing is selected.
#pragma once

#include <QMenu>

namespace kb {

class ScanStore;
class SettingsStore;

class ClipColorProfileMenu : public QMenu {
    Q_OBJECT
public:
    ClipColorProfileMenu(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);
    // Builds the items afresh from the stores; also done each time the menu is about to show.
    void rebuild();

private:
    ScanStore& store_;
    SettingsStore& settings_;
};

} // namespace kb
