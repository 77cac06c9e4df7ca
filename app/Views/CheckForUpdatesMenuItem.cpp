// The update menu item.
#include "Views/CheckForUpdatesMenuItem.h"

#include "Support/Updater.h"
#include "Views/CheckForUpdatesViewModel.h"

namespace kb {

// Ties the action's enabled state to the view model and sends a click straight to the updater. The
// state is also read once here, since the view model took its first value before this connection
// existed.
CheckForUpdatesMenuItem::CheckForUpdatesMenuItem(Updater& updater, QObject* parent)
    : QAction(QStringLiteral("Check for &Updates..."), parent),
      viewModel_(new CheckForUpdatesViewModel(updater, this)) {
    setObjectName(QStringLiteral("checkForUpdatesAction"));
    setMenuRole(QAction::ApplicationSpecificRole);
    setEnabled(viewModel_->canCheckForUpdates());
    connect(viewModel_, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, this, &QAction::setEnabled);
    connect(this, &QAction::triggered, &updater, [&updater] { updater.checkForUpdates(); });
}

} // namespace kb
