// The updater flag's mirror.
#include "Views/CheckForUpdatesViewModel.h"

#include "Support/Updater.h"

namespace kb {

// Copies the updater's flag and signals only real changes: the first read and later signals both
// go through assign, which drops a value equal to the stored one.
CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent) : QObject(parent) {
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::assign);
    assign(updater.canCheckForUpdates());
}

void CheckForUpdatesViewModel::assign(bool canCheck) {
    if (canCheck == canCheckForUpdates_)
        return;
    canCheckForUpdates_ = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace kb
