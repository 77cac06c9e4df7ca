// The software updater over a release feed, its menu item and its two settings switches.
#include "ViewTestSupport.h"

#include "Support/FeedUpdater.h"
#include "TempDir.h"
#include "Views/CheckForUpdatesMenuItem.h"
#include "Views/ElidedLabel.h"
#include "Views/SoftwareUpdateSettingsView.h"
#include "Views/ToggleSwitch.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <fstream>

using namespace kb;
using Kind = UpdateCheckOutcome::Kind;

namespace {

// Runs the updater against settings held in memory and a feed on disk, and checks that the menu
// item and the settings view follow its state. Each test builds this fixture, which stores the
// feed address, creates the updater and gathers every reported outcome in `shown`. The widgets are
// then made over that same updater, so they are declared after the fixture and destroyed before
// it. The outcome callback holds `this`, so a fixture has to stay where it was built.
struct UpdaterFixture {
    std::shared_ptr<MemorySettingsBackend> settings = std::make_shared<MemorySettingsBackend>();
    std::vector<UpdateCheckOutcome> shown;
    std::unique_ptr<FeedUpdater> updater;

    // An empty feed leaves the key unset rather than storing an empty string. The address goes
    // into the settings before the updater is created, so it is already there at construction.
    explicit UpdaterFixture(const QString& feed = {}) {
        kbtest::prepareViews();
        if (!feed.isEmpty())
            settings->setObject(QString::fromLatin1(FeedUpdater::feedURLKey), feed);
        updater = std::make_unique<FeedUpdater>(settings, QStringLiteral("1.4.0"),
                                                [this](const UpdateCheckOutcome& o) { shown.push_back(o); });
    }
};

// The temporary stream closes at the end of its statement, so the whole body is on disk before the
// URL is returned. A second call with the same folder overwrites the feed.
QString writeFeed(const kbtest::TempDir& dir, const std::string& body) {
    const auto path = dir / "feed.json";
    std::ofstream(path) << body;
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
}

} // namespace

TEST(SoftwareUpdate, OnlyAWebOrLocalFeedLetsAChecksStart) {
    const struct {
        const char* feed;
        bool canCheck;
    } cases[] = {
        {"", false},
        {"https://updates.example.com/kestrelbay.json", true},
        {"http://updates.example.com/kestrelbay.json", false},
        {"file:///srv/feed.json", true},
        {"ftp://updates.example.com/feed.json", false},
    };
    // Each row gets its own settings and updater, so no address carries over from the row before.
    for (const auto& c : cases) {
        UpdaterFixture f(QString::fromUtf8(c.feed));
        EXPECT_EQ(f.updater->canCheckForUpdates(), c.canCheck) << c.feed;
        // Nothing changes after the item is built, so its enabled state has to be right from
        // construction, without waiting for a change signal.
        CheckForUpdatesMenuItem item(*f.updater);
        EXPECT_EQ(kbtest::shownTitle(&item), QStringLiteral("Check for Updates..."));
        EXPECT_TRUE(item.shortcut().isEmpty());
        EXPECT_EQ(item.isEnabled(), c.canCheck) << c.feed;
    }
}

TEST(SoftwareUpdate, FeedTellsWhetherANewerVersionExists) {
    // The rows are judged against 1.4.0. 1.10.0 is newer because 10 > 4 as numbers, though as text
    // it would sort first. 1.4 is equal because a missing part counts as zero. A release page with
    // a file address is dropped, yet the update is still reported.
    const struct {
        const char* body;
        Kind kind;
        const char* releasePage;
    } cases[] = {
        {R"({"version":"1.10.0","notes":"Faster scans","releasePage":"https://example.com/r"})",
         Kind::updateAvailable, "https://example.com/r"},
        {R"({"version":"1.5","releasePage":"file:///usr/bin/xterm"})", Kind::updateAvailable, ""},
        {R"({"version":"1.4"})", Kind::upToDate, ""},
        {R"({"version":"1.3.9"})", Kind::upToDate, ""},
        {R"({"version":"latest"})", Kind::failed, ""},
        {"<html>not a feed</html>", Kind::failed, ""},
    };
    for (const auto& c : cases) {
        const auto outcome = FeedUpdater::evaluateFeed(QByteArray(c.body), QStringLiteral("1.4.0"));
        EXPECT_EQ(outcome.kind, c.kind) << c.body;
        EXPECT_EQ(outcome.releasePage.toString(), QString::fromUtf8(c.releasePage)) << c.body;
    }
    EXPECT_GT(FeedUpdater::compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
    EXPECT_EQ(FeedUpdater::compareVersions(QStringLiteral("2.0"), QStringLiteral("2")), 0);
}

TEST(SoftwareUpdate, UserCheckDisablesTheItemUntilItsOutcomeIsShown) {
    kbtest::TempDir dir;
    UpdaterFixture f(writeFeed(dir, R"({"version":"2.0.0","notes":"New look"})"));
    CheckForUpdatesMenuItem item(*f.updater);
    ASSERT_TRUE(item.isEnabled());
    // Attached after the item is built, so it counts only what the trigger causes: one change when
    // the check starts and one when it ends.
    QSignalSpy changes(f.updater.get(), &Updater::canCheckForUpdatesChanged);
    item.trigger();
    // Read before any events are processed, so the item must be disabled within the trigger
    // itself.
    EXPECT_FALSE(item.isEnabled());
    // Asserted rather than expected, because `front()` on an empty vector is undefined.
    ASSERT_TRUE(kbtest::settleUntil([&] { return !f.shown.empty(); }));
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(f.shown.front().kind, Kind::updateAvailable);
    EXPECT_EQ(f.shown.front().latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(f.shown.front().notes, QStringLiteral("New look"));
    EXPECT_TRUE(f.shown.front().userInitiated);

    // A feed that is gone is a failure the user sees, never silence.
    std::filesystem::remove(dir / "feed.json");
    item.trigger();
    // The first outcome stays in the list, so the second check is finished at size 2 and its
    // result is at the back.
    ASSERT_TRUE(kbtest::settleUntil([&] { return f.shown.size() == 2; }));
    EXPECT_EQ(f.shown.back().kind, Kind::failed);
    EXPECT_FALSE(f.shown.back().error.isEmpty());
}

TEST(SoftwareUpdate, SwitchesWriteOnlyUserChangesAndDownloadsFollowChecks) {
    UpdaterFixture f;
    f.updater->setAutomaticallyChecksForUpdates(true);
    f.updater->setAutomaticallyDownloadsUpdates(true);
    // Counted after both setters, so any further write would come from building or showing the
    // view.
    const int writesBefore = f.settings->writeCount();
    SoftwareUpdateSettingsView view(*f.updater);
    view.show();
    kbtest::settle();
    EXPECT_EQ(f.settings->writeCount(), writesBefore);
    EXPECT_TRUE(view.checksSwitch()->isChecked());
    EXPECT_TRUE(view.downloadsSwitch()->isChecked());
    EXPECT_EQ(view.checksSwitch()->text(), QStringLiteral("Automatically check for updates"));
    EXPECT_EQ(view.downloadsSwitch()->text(), QStringLiteral("Automatically download updates"));

    QTest::mouseClick(view.checksSwitch(), Qt::LeftButton);
    EXPECT_FALSE(f.updater->automaticallyChecksForUpdates());
    EXPECT_FALSE(view.downloadsSwitch()->isEnabled());
    // Turning checks off only disables the downloads switch; the stored choice stays on, so it is
    // back in force when checks return.
    EXPECT_TRUE(view.downloadsSwitch()->isChecked());
    EXPECT_TRUE(f.updater->automaticallyDownloadsUpdates());

    QTest::mouseClick(view.checksSwitch(), Qt::LeftButton);
    EXPECT_TRUE(view.downloadsSwitch()->isEnabled());
    EXPECT_TRUE(view.downloadsSwitch()->isChecked());
    QTest::mouseClick(view.downloadsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(f.updater->automaticallyDownloadsUpdates());
}

// The feed address typed into its row is kept only when it is https or a local file; a refused
// one leaves the kept address alone and says so. The menu item follows.
TEST(SoftwareUpdate, FeedFieldKeepsOnlyWebOrLocalAddresses) {
    UpdaterFixture f;
    SoftwareUpdateSettingsView view(*f.updater);
    CheckForUpdatesMenuItem item(*f.updater);
    view.show();
    QLineEdit* field = view.feedField();
    const QString key = QString::fromLatin1(FeedUpdater::feedURLKey);
    // The rows share one field and run in order, so a refused row expects the address left by the
    // last accepted one: rows two to four still hold the https address of row one. An absolute
    // path is kept as a file URL, while a bare file name is refused.
    const struct {
        const char* typed;
        const char* kept; // what the settings hold afterwards
        bool refused;
    } cases[] = {
        {"https://updates.example.com/kestrelbay.json", "https://updates.example.com/kestrelbay.json", false},
        {"http://updates.example.com/kestrelbay.json", "https://updates.example.com/kestrelbay.json", true},
        {"ftp://updates.example.com/feed.json", "https://updates.example.com/kestrelbay.json", true},
        {"feed.json", "https://updates.example.com/kestrelbay.json", true},
        {"/srv/kestrelbay/feed.json", "file:///srv/kestrelbay/feed.json", false},
        {"file:///srv/feed.json", "file:///srv/feed.json", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        // Typing replaces the selected text, but an empty string sends no keys, so Backspace has
        // to delete the selection.
        if (!*c.typed)
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        // An unset key and an empty stored address both count as no address.
        EXPECT_EQ(f.settings->string(key).value_or(QString()), QString::fromUtf8(c.kept));
        EXPECT_EQ(view.feedMessage()->text().startsWith(QStringLiteral("Not kept")), c.refused);
        EXPECT_EQ(item.isEnabled(), *c.kept != '\0');
    }
    // A view made later shows the kept address.
    f.updater->setFeedAddress(QStringLiteral("https://example.org/f.json"));
    SoftwareUpdateSettingsView again(*f.updater);
    EXPECT_EQ(again.feedField()->text(), QStringLiteral("https://example.org/f.json"));
}
