// Mirrors the updater's "a check can start now" flag for as long as it lives: false when made,
// then the updater's current value at once and every later one.
#pragma once

#include <QObject>

namespace kb {

class Updater;

class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
public:
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void assign(bool canCheck);

    bool canCheckForUpdates_ = false;
};

} // namespace kb
