// The updater's owner.
#include "App/UpdaterController.h"

#include "Support/FeedUpdater.h"
#include "Views/UpdateCheckAlert.h"

namespace kb {

UpdaterController::UpdaterController(bool startUpdater, std::shared_ptr<SettingsBackend> settings,
                                     QObject* parent)
    : QObject(parent), updater_(new FeedUpdater(std::move(settings), QStringLiteral(KB_VERSION),
                                                showUpdateCheckOutcome, this)) {
    if (startUpdater)
        updater_->start();
}

Updater& UpdaterController::updater() const {
    return *updater_;
}

} // namespace kb
