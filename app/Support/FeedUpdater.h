// The software updater: it reads a small release feed (JSON: "version", "notes", "releasePage")
// from an address set in the updater's own settings, compares the version with this build's and
// tells the user, offering the release page. It never downloads or runs anything: an installed
// copy is updated by the system's package manager. With no feed address set, no check can start.
// Its settings live under "SoftwareUpdate." in the user-defaults database, apart from the
// application's own settings.
#pragma once

#include "Support/SettingsBackend.h"
#include "Support/Updater.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kb {

// What one check found, for the user.
struct UpdateCheckOutcome {
    enum class Kind { updateAvailable, upToDate, failed };
    Kind kind = Kind::failed;
    bool userInitiated = false;
    QString currentVersion;
    QString latestVersion; // updateAvailable, upToDate
    QString notes;         // updateAvailable
    QUrl releasePage;      // updateAvailable; https only, else empty
    QString error;         // failed
};

class FeedUpdater : public Updater {
    Q_OBJECT
public:
    static constexpr const char* feedURLKey = "SoftwareUpdate.feedURL";
    static constexpr const char* automaticChecksKey = "SoftwareUpdate.automaticallyChecks";
    static constexpr const char* automaticDownloadsKey = "SoftwareUpdate.automaticallyDownloads";

    // `present` shows an outcome (empty: nothing is shown; an automatic check that finds nothing
    // new stays silent). The application shows it in a message box (Views/UpdateCheckAlert.h).
    FeedUpdater(std::shared_ptr<SettingsBackend> settings, QString currentVersion,
                std::function<void(const UpdateCheckOutcome&)> present = {}, QObject* parent = nullptr);
    ~FeedUpdater() override;

    // Starts the automatic schedule when automatic checks are on: a check shortly after start-up,
    // then one a day.
    void start();

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool enabled) override;
    QString feedAddress() const override;
    bool setFeedAddress(const QString& address) override;

    // The feed address when it is usable: https, or a local file.
    std::optional<QUrl> feedURL() const;
    bool isChecking() const { return reply_ != nullptr; }

    // Dotted version comparison by number ("1.10" is newer than "1.9"); texts that are not
    // dotted numbers compare as older than any that are.
    static int compareVersions(const QString& a, const QString& b);
    // The outcome of a feed body against `currentVersion`.
    static UpdateCheckOutcome evaluateFeed(const QByteArray& body, const QString& currentVersion);

private:
    void check(bool userInitiated);
    void finished(bool userInitiated);
    void publishCanCheck();
    void reschedule();

    std::shared_ptr<SettingsBackend> settings_;
    QString currentVersion_;
    std::function<void(const UpdateCheckOutcome&)> present_;
    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    QTimer* schedule_;
    bool started_ = false;
    bool lastCanCheck_ = false;
};

} // namespace kb
