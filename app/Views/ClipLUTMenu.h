// "Set LUT": "None" (clears the override), a divider, then one submenu per LUT folder group, or
// "No LUTs Found". The folders are walked afresh each time the menu is built.
#pragma once

#include <QMenu>

namespace kb {

class ScanStore;
class SettingsStore;

class ClipLUTMenu : public QMenu {
    Q_OBJECT
public:
    ClipLUTMenu(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);
    // Builds the items afresh from the stores; also done each time the menu is about to show.
    void rebuild();

private:
    ScanStore& store_;
    SettingsStore& settings_;
};

} // namespace kb
