// Makes the application's one software updater and starts it at once; the settings window and
// the menus get its updater.
#pragma once

#include "Support/SettingsBackend.h"

#include <QObject>

#include <memory>

namespace kb {

class FeedUpdater;
class Updater;

class UpdaterController : public QObject {
    Q_OBJECT
public:
    // `startUpdater`: begin the automatic schedule now.
    UpdaterController(bool startUpdater, std::shared_ptr<SettingsBackend> settings,
                      QObject* parent = nullptr);

    Updater& updater() const;

private:
    FeedUpdater* updater_;
};

} // namespace kb
