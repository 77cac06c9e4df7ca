// What the application asks of its software updater: whether a user-initiated check can start
// now (observable), starting one, and the two automatic settings the user may change.
#pragma once

#include <QObject>

namespace kb {

class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    // Starts a user-initiated check; the updater shows its outcome itself.
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    // The release feed's address as set (empty when none); an updater without a feed has none.
    virtual QString feedAddress() const { return {}; }
    // Keeps `address` when it is an https address or a local file (a file URL or an absolute
    // path); an empty address removes it. False, keeping the old one, for anything else.
    virtual bool setFeedAddress(const QString& address) {
        Q_UNUSED(address);
        return false;
    }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

} // namespace kb
