// The submenu of one LUT folder: its LUT files, then its sub-folders as nested submenus.
#pragma once

#include "Stores/SettingsStore.h"

#include <QMenu>

namespace kb {

class ScanStore;

class LUTMenuGroupMenu : public QMenu {
    Q_OBJECT
public:
    LUTMenuGroupMenu(ScanStore& store, SettingsStore& settings, const LUTMenuGroup& group, QWidget* parent);
};

} // namespace kb
