// Report pane: the logo well with its clear button, a failed logo copy that only beeps, and the
// header and credit fields written per keystroke and kept across a restart.
#include "SettingsViewHarness.h"

#include "Views/LogoWell.h"
#include "Views/ReportSettingsPane.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace kb;

class ReportPaneTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
    kbtest::SettingsHarness h;

    // Saves a plain red image under the harness's path and returns that path. Qt picks the file
    // format from the name's extension. A failed save is recorded, but the path is still returned,
    // so the caller goes on.
    QString writeImage(const char* name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = h.path(name);
        EXPECT_TRUE(image.save(file));
        return file;
    }
};

TEST_F(ReportPaneTest, ChoosingAndClearingTheLogo) {
    ReportSettingsPane pane(*h.store, h.imagePanel, h.beep());
    pane.show();
    EXPECT_TRUE(pane.logoWell()->showsPlaceholder());
    EXPECT_EQ(kbtest::symbolOf(pane.logoWell()), QStringLiteral("plus"));
    EXPECT_FALSE(kbtest::shown(pane.clearLogoButton()));

    // A cancelled panel changes nothing.
    QTest::mouseClick(pane.logoWell(), Qt::LeftButton);
    EXPECT_EQ(h.imagePanel->asked, 1);
    EXPECT_FALSE(h.store->logoPath());

    // The upper-case extension is deliberate: the stored copy must be named "report-logo.png" in
    // lower case whatever the chosen file was called.
    h.imagePanel->answer = writeImage("logo.PNG", {200, 100});
    QTest::mouseClick(pane.logoWell(), Qt::LeftButton);
    // Stops the test when no path is stored, because the next line dereferences the optional.
    ASSERT_TRUE(h.store->logoPath());
    EXPECT_TRUE(h.store->logoPath()->endsWith(QStringLiteral("report-logo.png")));
    EXPECT_FALSE(pane.logoWell()->showsPlaceholder());
    // The unusual 200 by 100 size shows that the well has loaded the chosen picture.
    EXPECT_EQ(pane.logoWell()->image().size(), QSize(200, 100));
    EXPECT_TRUE(kbtest::shown(pane.clearLogoButton()));
    EXPECT_EQ(pane.clearLogoButton()->toolTip(), QStringLiteral("Clear logo"));
    EXPECT_EQ(h.beeps, 0);

    // A file the store cannot copy keeps the previous logo and only beeps.
    const std::optional<QString> kept = h.store->logoPath();
    // This file is never written, so the copy must fail. The click then has to raise the beep
    // count from 0 to 1 and leave the stored path as it was.
    h.imagePanel->answer = h.path("missing.png");
    QTest::mouseClick(pane.logoWell(), Qt::LeftButton);
    EXPECT_EQ(h.beeps, 1);
    EXPECT_EQ(h.store->logoPath(), kept);

    // The logo survives a restart.
    EXPECT_EQ(h.restart().logoPath(), kept);
    // Built from the store after the restart, so the logo it shows comes from the persisted path.
    // Clearing is then tested on a logo this pane did not choose itself.
    ReportSettingsPane again(*h.store, h.imagePanel, h.beep());
    again.show();
    EXPECT_FALSE(again.logoWell()->showsPlaceholder());
    again.clearLogoButton()->click();
    EXPECT_FALSE(h.store->logoPath());
    EXPECT_TRUE(again.logoWell()->showsPlaceholder());
    EXPECT_FALSE(kbtest::shown(again.clearLogoButton()));
}

TEST_F(ReportPaneTest, AStoredLogoThatCannotBeReadShowsAnEmptyWellWithItsClearButton) {
    // Sets the path directly, without the panel and its copy step, to get a stored path with no
    // file behind it.
    h.store->setLogoPath(h.path("gone.png"));
    ReportSettingsPane pane(*h.store, h.imagePanel, h.beep());
    pane.show();
    // The placeholder depends on whether a path is stored, not on whether the image loads. The
    // clear button follows the same rule, or the user could not remove a path that leads nowhere.
    EXPECT_FALSE(pane.logoWell()->showsPlaceholder());
    EXPECT_TRUE(pane.logoWell()->image().isNull());
    EXPECT_TRUE(kbtest::shown(pane.clearLogoButton()));
}

TEST_F(ReportPaneTest, FieldsWriteEveryKeystrokeAndComeBackAfterARestart) {
    struct Case {
        const char* field;
        const char* placeholder;
        // A plain function pointer is enough because the lambdas below capture nothing. Each must
        // read the setting that its field name stands for.
        QString (*read)(const SettingsStore&);
    };
    const Case cases[] = {
        {"reportName", "Use Source Name or Label", [](const SettingsStore& s) { return s.reportName(); }},
        {"reportDescription", "Optional", [](const SettingsStore& s) { return s.reportDescription(); }},
        {"project", "Optional", [](const SettingsStore& s) { return s.project(); }},
        {"director", "Optional", [](const SettingsStore& s) { return s.director(); }},
        {"dop", "Optional", [](const SettingsStore& s) { return s.dop(); }},
        {"dit", "Optional", [](const SettingsStore& s) { return s.dit(); }},
        {"reportNotes", "Optional", [](const SettingsStore& s) { return s.reportNotes(); }},
    };
    {
        ReportSettingsPane pane(*h.store, h.imagePanel, h.beep());
        pane.show();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.field);
            QLineEdit* field = pane.field(c.field);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->placeholderText(), QString::fromLatin1(c.placeholder));
            QTest::keyClicks(field, QStringLiteral("ab"));
            // Read right after typing, with no settling in between, so the field must write to the
            // store at once rather than on a timer or on losing focus.
            EXPECT_EQ(c.read(*h.store), QStringLiteral("ab"));
            // Typing the field's own name after "ab" gives every setting a different value, such
            // as "abproject", so a field wired to the wrong setting is noticed.
            QTest::keyClicks(field, QString::fromLatin1(c.field));
            EXPECT_EQ(c.read(*h.store), QStringLiteral("ab") + QString::fromLatin1(c.field));
        }
        // A change made elsewhere shows in the field.
        h.store->setDirector(QStringLiteral("Someone Else"));
        EXPECT_EQ(pane.field("director")->text(), QStringLiteral("Someone Else"));
    }
    SettingsStore& restarted = h.restart();
    ReportSettingsPane pane(restarted, h.imagePanel, h.beep());
    EXPECT_EQ(pane.field("project")->text(), QStringLiteral("abproject"));
    // The last write wins: "abdirector" was typed first, and the later change made through the
    // store is what persists.
    EXPECT_EQ(pane.field("director")->text(), QStringLiteral("Someone Else"));
    EXPECT_EQ(restarted.reportNotes(), QStringLiteral("abreportNotes"));
}

// While QWidget deletes the pane's children the pane itself is already gone: a field that still
// sends an edit then (focus leaving it, an input method committing) reaches nothing.
TEST_F(ReportPaneTest, AFieldSignallingWhileThePaneIsDestroyedWritesNothing) {
    // Created with new so that the test decides when destruction happens and can still look at the
    // store afterwards.
    auto* pane = new ReportSettingsPane(*h.store, h.imagePanel, h.beep());
    pane->show();
    QLineEdit* first = pane->field("reportName");
    QLineEdit* last = pane->field("reportNotes");
    ASSERT_TRUE(first && last);
    QTest::keyClicks(last, QStringLiteral("kept"));
    // The lambda uses the raw pointer last, so it relies on the first field being destroyed while
    // the last one still exists. It emits textEdited with "late", as a late edit would, while the
    // pane's own part is already gone.
    QObject::connect(first, &QObject::destroyed, [last] { emit last->textEdited(QStringLiteral("late")); });
    delete pane;
    // "kept" was stored while the pane was alive; finding "late" here would mean that the edit
    // still reached the store through the dying pane.
    EXPECT_EQ(h.store->reportNotes(), QStringLiteral("kept"));
}
