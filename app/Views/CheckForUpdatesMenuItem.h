// The "Check for Updates..." menu item: enabled exactly while the updater can start a check,
// asking it to check now when chosen. No shortcut.
#pragma once

#include <QAction>

namespace kb {

class CheckForUpdatesViewModel;
class Updater;

class CheckForUpdatesMenuItem : public QAction {
    Q_OBJECT
public:
    CheckForUpdatesMenuItem(Updater& updater, QObject* parent = nullptr);

private:
    CheckForUpdatesViewModel* viewModel_;
};

} // namespace kb
