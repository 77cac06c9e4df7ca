// The release-feed check.
#include "Support/FeedUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kb {

namespace {

constexpr int kFirstAutomaticCheckMs = 10'000;
// 86,400,000 ms, which still fits the int that QTimer takes.
constexpr int kAutomaticCheckIntervalMs = 24 * 60 * 60 * 1000;
// A feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFeedBytes = 256 * 1024;

std::optional<QList<int>> versionNumbers(const QString& text) {
    QList<int> numbers;
    // Every part must be a non-negative integer: "1.2.0" gives 1, 2, 0, while "v1.2", "1..2" and
    // an empty text give no version at all.
    for (const QString& part : text.trimmed().split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

} // namespace

FeedUpdater::FeedUpdater(std::shared_ptr<SettingsBackend> settings, QString currentVersion,
                         std::function<void(const UpdateCheckOutcome&)> present, QObject* parent)
    : Updater(parent), settings_(std::move(settings)), currentVersion_(std::move(currentVersion)),
      present_(std::move(present)), network_(new QNetworkAccessManager(this)), schedule_(new QTimer(this)) {
    // The timer fires once and is armed again after each check, so the chain ends by itself when
    // automatic checks are off. It is rearmed even if check() returned early for want of a feed.
    schedule_->setSingleShot(true);
    connect(schedule_, &QTimer::timeout, this, [this] {
        check(false);
        reschedule();
    });
    // Sets the baseline for publishCanCheck(), so that only later changes emit the signal.
    lastCanCheck_ = canCheckForUpdates();
}

FeedUpdater::~FeedUpdater() {
    if (reply_)
        reply_->abort();
}

void FeedUpdater::start() {
    // Remembered even when automatic checks are off, so that switching them on later can arm the
    // timer.
    started_ = true;
    if (automaticallyChecksForUpdates())
        schedule_->start(kFirstAutomaticCheckMs);
}

void FeedUpdater::reschedule() {
    if (started_ && automaticallyChecksForUpdates())
        schedule_->start(kAutomaticCheckIntervalMs);
}

namespace {

// An https address or a local file; an absolute path is taken as the file it names.
std::optional<QUrl> usableFeed(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A bare path has no scheme and would fail the test below, so it is turned into a file URL
    // first.
    const QUrl url = trimmed.startsWith(u'/') ? QUrl::fromLocalFile(trimmed) : QUrl(trimmed);
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") || url.isLocalFile()))
        return std::nullopt;
    if (url.scheme() == QLatin1String("https") && url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> FeedUpdater::feedURL() const {
    const auto text = settings_->string(QString::fromLatin1(feedURLKey));
    return text ? usableFeed(*text) : std::nullopt;
}

QString FeedUpdater::feedAddress() const {
    // Returns the stored text as it is, even if feedURL() would not accept it.
    return settings_->string(QString::fromLatin1(feedURLKey)).value_or(QString());
}

bool FeedUpdater::setFeedAddress(const QString& address) {
    const QString key = QString::fromLatin1(feedURLKey);
    // A blank address clears the setting and counts as success.
    if (address.trimmed().isEmpty()) {
        settings_->remove(key);
    } else {
        const auto url = usableFeed(address);
        // A refused address leaves the stored one untouched.
        if (!url)
            return false;
        settings_->setObject(key, url->toString());
    }
    publishCanCheck();
    return true;
}

bool FeedUpdater::canCheckForUpdates() const {
    return feedURL().has_value() && !isChecking();
}

void FeedUpdater::publishCanCheck() {
    // Compares with the last published state, so callers may call this after any step that might
    // matter without causing repeated signals.
    const bool now = canCheckForUpdates();
    if (now == lastCanCheck_)
        return;
    lastCanCheck_ = now;
    emit canCheckForUpdatesChanged(now);
}

void FeedUpdater::checkForUpdates() {
    check(true);
}

void FeedUpdater::check(bool userInitiated) {
    const auto url = feedURL();
    // Only one request runs at a time; a call during a running check is dropped, not queued.
    if (!url || isChecking())
        return;
    QNetworkRequest request(*url);
    // Redirects may not step down from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    reply_ = network_->get(request);
    // Stops an oversized download early. The abort ends in finished() with an error, so the check
    // is reported as failed.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxFeedBytes && reply_)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this, userInitiated] { finished(userInitiated); });
    publishCanCheck();
}

void FeedUpdater::finished(bool userInitiated) {
    // The member is cleared first, so publishCanCheck() and `present_` below find no check in
    // progress. The reply is deleted later because this runs inside its own signal.
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    UpdateCheckOutcome outcome;
    if (reply->error() != QNetworkReply::NoError) {
        outcome.kind = UpdateCheckOutcome::Kind::failed;
        outcome.currentVersion = currentVersion_;
        outcome.error = reply->errorString();
    } else {
        // Reads one byte past the limit so that evaluateFeed() can tell a full-size feed from a
        // larger one: 262,144 bytes are parsed, 262,145 are refused.
        outcome = evaluateFeed(reply->read(kMaxFeedBytes + 1), currentVersion_);
    }
    outcome.userInitiated = userInitiated;
    publishCanCheck();
    // An automatic check speaks only when there is something new.
    if (present_ && (userInitiated || outcome.kind == UpdateCheckOutcome::Kind::updateAvailable))
        present_(outcome);
}

UpdateCheckOutcome FeedUpdater::evaluateFeed(const QByteArray& body, const QString& currentVersion) {
    UpdateCheckOutcome outcome;
    outcome.currentVersion = currentVersion;
    QJsonParseError error;
    // An oversized or malformed body leaves an empty document, which the object test below turns
    // into a failure.
    const QJsonDocument document =
        body.size() > kMaxFeedBytes ? QJsonDocument() : QJsonDocument::fromJson(body, &error);
    const QJsonObject feed = document.object();
    const QString latest = feed.value(QStringLiteral("version")).toString();
    if (!document.isObject() || !versionNumbers(latest)) {
        outcome.kind = UpdateCheckOutcome::Kind::failed;
        outcome.error = QStringLiteral("The release feed could not be read.");
        return outcome;
    }
    outcome.latestVersion = latest;
    // An older or equal feed version counts as up to date. An unreadable current version ranks
    // below any readable one, so the feed's version is then offered.
    if (compareVersions(latest, currentVersion) <= 0) {
        outcome.kind = UpdateCheckOutcome::Kind::upToDate;
        return outcome;
    }
    outcome.kind = UpdateCheckOutcome::Kind::updateAvailable;
    outcome.notes = feed.value(QStringLiteral("notes")).toString();
    const QUrl page(feed.value(QStringLiteral("releasePage")).toString());
    // Only a web page is offered for opening; any other scheme could start a local program.
    if (page.isValid() && page.scheme() == QLatin1String("https"))
        outcome.releasePage = page;
    return outcome;
}

int FeedUpdater::compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a), right = versionNumbers(b);
    // A readable version ranks above an unreadable one, and two unreadable ones are equal.
    if (!left || !right)
        return left ? 1 : right ? -1 : 0;
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        // Missing trailing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers, so
        // "1.10" is newer than "1.9".
        const int l = i < left->size() ? left->at(i) : 0, r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    // A setting that was never stored means off.
    return settings_->integer(QString::fromLatin1(automaticChecksKey)).value_or(0) != 0;
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    settings_->setInteger(QString::fromLatin1(automaticChecksKey), enabled ? 1 : 0);
    // Switching off cancels the next check but not a request already running. Switching on again
    // leaves a running countdown alone.
    if (!enabled)
        schedule_->stop();
    else if (started_ && !schedule_->isActive())
        schedule_->start(kFirstAutomaticCheckMs);
}

bool FeedUpdater::automaticallyDownloadsUpdates() const {
    return settings_->integer(QString::fromLatin1(automaticDownloadsKey)).value_or(0) != 0;
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool enabled) {
    // Kept for the user's choice; this updater downloads nothing, whatever the setting.
    settings_->setInteger(QString::fromLatin1(automaticDownloadsKey), enabled ? 1 : 0);
}

} // namespace kb
