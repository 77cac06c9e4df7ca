// General pane: stills field and stepper, the outer-still offset, scan depth with its detail,
// colour conversion, LUT folder and player rows, cache retention and report defaults, each
// written to the store and read back after a restart.
#include "SettingsViewHarness.h"

#include "Views/ElidedLabel.h"
#include "Views/GeneralSettingsPane.h"
#include "Views/LocaleNumberField.h"
#include "Views/Stepper.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kb;

// Runs a GeneralSettingsPane against the harness's store and checks both directions: input in a
// widget has to reach the store, and stored values have to appear in a newly built pane. The
// helpers act as the user would and call settle() before results are read. The harness also
// supplies the answers of the file panel and records the cache prunes. For persistence the tests
// call restart(), which returns a store that has loaded the saved settings, and some then build a
// second pane on the restarted store.
class GeneralPaneTest : public testing::Test {
protected:
    // GoogleTest calls this after the fixture and its harness are constructed and before the test
    // body, so it comes ahead of any pane.
    void SetUp() override { kbtest::prepareViews(); }
    // A pane is a local of the test body and is therefore destroyed before this harness and the
    // store it uses.
    kbtest::SettingsHarness h;

    std::unique_ptr<GeneralSettingsPane> makePane() {
        auto pane =
            std::make_unique<GeneralSettingsPane>(*h.store, new QLabel(QStringLiteral("updates here")));
        pane->resize(820, 900);
        pane->show();
        kbtest::settle();
        return pane;
    }

    static void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        // The selection makes the first key replace the old text; without it, typing 10 into a
        // field showing 1 would leave both in place. No Enter follows, so the tests see what
        // typing alone stores.
        field->selectAll();
        QTest::keyClicks(field, text);
        kbtest::settle();
    }

    static void choose(QComboBox* picker, const QString& text) {
        const int index = picker->findText(text);
        // findText gives -1 for a missing entry. The assertion then leaves this helper but not the
        // calling test, which goes on with its own checks.
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand to complete the imitation.
        emit picker->activated(index);
        kbtest::settle();
    }
};

TEST_F(GeneralPaneTest, StepperStopsAtItsBoundsWhileTheFieldTakesAnyCount) {
    auto pane = makePane();
    Stepper* stepper = pane->stillsStepper();
    // Five presses reach 6 from any start between 1 and 6. Surplus ones land on a disabled button
    // and do nothing.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
    kbtest::settle();
    EXPECT_EQ(h.store->stillsPerClip(), 6);
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    EXPECT_EQ(pane->stillsField()->text(), QStringLiteral("6"));
    // Five steps bring 6 down to 1 and the other three have to be held there. Calling stepDown()
    // directly tests the bound itself, not just the disabled button.
    for (int i = 0; i < 8; ++i)
        stepper->stepDown();
    kbtest::settle();
    EXPECT_EQ(h.store->stillsPerClip(), 1);
    EXPECT_EQ(pane->stillsField()->text(), QStringLiteral("1"));
    EXPECT_FALSE(stepper->downButton()->isEnabled());

    typeInto(pane->stillsField(), QStringLiteral("10"));
    EXPECT_EQ(h.store->stillsPerClip(), 10);
    stepper->stepDown(); // from above the range a step starts at its top
    kbtest::settle();
    // The typed 10 counts as the top value 6, and one step down from there gives 5 and not 9.
    EXPECT_EQ(h.store->stillsPerClip(), 5);
    EXPECT_EQ(pane->stillsField()->text(), QStringLiteral("5"));

    // Text that is no number leaves the stored value; leaving the field shows it again.
    typeInto(pane->stillsField(), QStringLiteral("x"));
    EXPECT_EQ(h.store->stillsPerClip(), 5);
    // Moving the focus to another field is what ends the edit and brings the stored 5 back in
    // place of the x.
    pane->offsetField()->setFocus();
    kbtest::settle();
    EXPECT_EQ(pane->stillsField()->text(), QStringLiteral("5"));

    // A huge count is kept at the field's maximum instead of reaching the stills work.
    typeInto(pane->stillsField(), QStringLiteral("100000"));
    EXPECT_EQ(h.store->stillsPerClip(), GeneralSettingsPane::fieldMaximumStills);

    // 0 is stored as typed; the store raises it to 1 when it next loads.
    typeInto(pane->stillsField(), QStringLiteral("0"));
    EXPECT_EQ(h.store->stillsPerClip(), 0);
    EXPECT_EQ(h.restart().stillsPerClip(), 1);
}

TEST_F(GeneralPaneTest, OffsetAcceptsDecimalsAsTyped) {
    auto pane = makePane();
    struct Case {
        const char* typed;
        double stored;
    };
    // The cases run in order on one pane, and the last depends on the one before: "abc" is no
    // number, so the store keeps 1000.25. The comma in "1,000.25" is read as digit grouping.
    for (const Case& c :
         {Case{"1.5", 1.5}, Case{"-2", -2.0}, Case{"1,000.25", 1000.25}, Case{"abc", 1000.25}}) {
        SCOPED_TRACE(c.typed);
        typeInto(pane->offsetField(), QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(h.store->outerStillOffsetSeconds(), c.stored);
    }
}

TEST_F(GeneralPaneTest, ScanDepthSegmentsReplaceTheDetailText) {
    auto pane = makePane();
    // The group's button ids are the ScanDepth values cast to int, so a segment is found by its
    // depth and not by its position.
    EXPECT_TRUE(pane->scanDepthSegments()->button(static_cast<int>(ScanDepth::balanced))->isChecked());
    EXPECT_EQ(
        pane->scanDepthDetail()->text(),
        QStringLiteral("Keeps Kestrelbay's default metadata quality with conservative tool heuristics."));
    QStringList titles;
    for (QAbstractButton* segment : pane->scanDepthSegments()->buttons())
        titles << segment->text();
    EXPECT_EQ(titles, (QStringList{"Fast", "Balanced", "Deep"}));

    QTest::mouseClick(pane->scanDepthSegments()->button(static_cast<int>(ScanDepth::deep)), Qt::LeftButton);
    kbtest::settle();
    EXPECT_EQ(h.store->scanDepth(), ScanDepth::deep);
    EXPECT_EQ(pane->scanDepthDetail()->text(),
              QStringLiteral("Runs broader tool passes for maximum metadata coverage."));
}

TEST_F(GeneralPaneTest, LUTFolderAndPlayerRowsFollowTheStore) {
    auto pane = makePane();
    EXPECT_TRUE(kbtest::shown(pane->manageLUTsButton()));
    // With no folder chosen the LUT row hides its name label, whereas the player row has a text
    // for that case, "Default App".
    EXPECT_FALSE(kbtest::shown(pane->lutFolderName()));
    EXPECT_FALSE(kbtest::shown(pane->clearLUTFolderButton()));
    EXPECT_EQ(pane->choosePlayerButton()->text(), QStringLiteral("Choose Player"));
    EXPECT_EQ(pane->playerName()->text(), QStringLiteral("Default App"));
    EXPECT_FALSE(kbtest::shown(pane->clearPlayerButton()));

    // A cancelled panel changes nothing.
    QTest::mouseClick(pane->manageLUTsButton(), Qt::LeftButton);
    kbtest::settle();
    // The recorded prompt proves that the panel did open, so the unchanged path comes from the
    // cancel and not from a dead button.
    EXPECT_EQ(h.panel->lastPrompt, QStringLiteral("Choose LUT Folder"));
    EXPECT_FALSE(h.store->lutFolderPath());

    h.panel->answer = h.path("Grades/Show LUTs");
    QTest::mouseClick(pane->manageLUTsButton(), Qt::LeftButton);
    kbtest::settle();
    // The label shows the last component of the path, without the parent folder "Grades".
    EXPECT_EQ(pane->lutFolderName()->text(), QStringLiteral("Show LUTs"));
    EXPECT_TRUE(kbtest::shown(pane->lutFolderName()));
    EXPECT_TRUE(kbtest::shown(pane->clearLUTFolderButton()));
    EXPECT_EQ(pane->clearLUTFolderButton()->toolTip(), QStringLiteral("Clear LUT folder"));

    h.panel->answer = h.path("players/org.example.Player.desktop");
    QTest::mouseClick(pane->choosePlayerButton(), Qt::LeftButton);
    kbtest::settle();
    EXPECT_EQ(h.panel->lastPrompt, QStringLiteral("Choose Player"));
    // Just the final ".desktop" is dropped; cutting at the first dot would leave "org".
    EXPECT_EQ(pane->playerName()->text(), QStringLiteral("org.example.Player"));
    EXPECT_TRUE(kbtest::shown(pane->clearPlayerButton()));
    EXPECT_EQ(pane->clearPlayerButton()->toolTip(), QStringLiteral("Use default app"));

    // Both survive a restart; clearing returns each row to its button alone.
    pane.reset();
    // The first pane is gone by now, so the names checked below can come from nothing but the
    // saved settings.
    SettingsStore& restarted = h.restart();
    GeneralSettingsPane again(restarted, new QLabel);
    again.show();
    kbtest::settle();
    EXPECT_EQ(again.lutFolderName()->text(), QStringLiteral("Show LUTs"));
    EXPECT_EQ(again.playerName()->text(), QStringLiteral("org.example.Player"));
    again.clearLUTFolderButton()->click();
    again.clearPlayerButton()->click();
    kbtest::settle();
    EXPECT_FALSE(restarted.lutFolderPath());
    EXPECT_FALSE(restarted.playerAppPath());
    EXPECT_FALSE(kbtest::shown(again.lutFolderName()));
    EXPECT_FALSE(kbtest::shown(again.clearLUTFolderButton()));
    EXPECT_EQ(again.playerName()->text(), QStringLiteral("Default App"));
    EXPECT_FALSE(kbtest::shown(again.clearPlayerButton()));
}

TEST_F(GeneralPaneTest, RetentionOutsideTheChoicesShowsNoneUntilOneIsPicked) {
    EXPECT_EQ(GeneralSettingsPane::cacheRetentionLabel(7), QStringLiteral("7 days"));
    EXPECT_EQ(GeneralSettingsPane::cacheRetentionLabel(365), QStringLiteral("365 days"));
    // 45 lies between two choices of the picker. The record of prunes is emptied afterwards so
    // that this preparation does not count in the checks below.
    h.store->setCacheRetentionDays(45);
    h.prunes.clear();
    auto pane = makePane();
    QComboBox* picker = pane->retentionPicker();
    QStringList labels;
    for (int i = 0; i < picker->count(); ++i)
        labels << picker->itemText(i);
    EXPECT_EQ(labels, (QStringList{"7 days", "14 days", "30 days", "60 days", "90 days", "180 days"}));
    // An index of -1 means no selection: the picker does not round 45 to a neighbouring choice.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(h.store->cacheRetentionDays(), 45);
    // A combo box selects its first entry when it is filled. If the pane took that for a choice,
    // opening it would store 7 days and prune the cache.
    EXPECT_TRUE(h.prunes.empty());

    choose(picker, QStringLiteral("14 days"));
    EXPECT_EQ(h.store->cacheRetentionDays(), 14);
    // One pick causes one prune, with the newly chosen number of days.
    EXPECT_EQ(h.prunes, (std::vector<std::int64_t>{14}));
}

TEST_F(GeneralPaneTest, PickersWriteOnlyTheirOwnSettingAndSurviveARestart) {
    {
        auto pane = makePane();
        EXPECT_EQ(pane->colorConversionPicker()->currentText(), QStringLiteral("Auto"));
        choose(pane->colorConversionPicker(), QStringLiteral("RAW to Rec.709"));
        choose(pane->reportThemePicker(), QStringLiteral("Light"));
        EXPECT_EQ(h.store->contactSheetTheme(), ReportTheme::dark);
        choose(pane->reportOrientationPicker(), QStringLiteral("Landscape"));
        EXPECT_EQ(h.store->contactSheetOrientation(), ReportOrientation::landscape);
        // The sheet goes to portrait while the report stays at landscape. Opposite values make a
        // picker that writes to the wrong setting visible, here and again after the restart.
        choose(pane->contactSheetOrientationPicker(), QStringLiteral("Portrait"));
        EXPECT_EQ(h.store->reportOrientation(), ReportOrientation::landscape);
        choose(pane->retentionPicker(), QStringLiteral("90 days"));
        QTest::mouseClick(pane->scanDepthSegments()->button(static_cast<int>(ScanDepth::fast)),
                          Qt::LeftButton);
        typeInto(pane->stillsField(), QStringLiteral("4"));
        typeInto(pane->offsetField(), QStringLiteral("2.5"));
    }
    // The block above has ended and destroyed its pane, so the last typed values must already be
    // in the store without the pane's help.
    SettingsStore& s = h.restart();
    EXPECT_EQ(s.colorConversion(), QStringLiteral("RAW to Rec.709"));
    EXPECT_EQ(s.reportTheme(), ReportTheme::light);
    EXPECT_EQ(s.contactSheetTheme(), ReportTheme::dark);
    EXPECT_EQ(s.reportOrientation(), ReportOrientation::landscape);
    EXPECT_EQ(s.contactSheetOrientation(), ReportOrientation::portrait);
    EXPECT_EQ(s.cacheRetentionDays(), 90);
    EXPECT_EQ(s.scanDepth(), ScanDepth::fast);
    EXPECT_EQ(s.stillsPerClip(), 4);
    EXPECT_DOUBLE_EQ(s.outerStillOffsetSeconds(), 2.5);

    // The second pane checks the way back, from loaded values to picker entries and field texts,
    // which the store checks above do not cover.
    auto pane = makePane();
    EXPECT_EQ(pane->colorConversionPicker()->currentText(), QStringLiteral("RAW to Rec.709"));
    EXPECT_EQ(pane->reportThemePicker()->currentText(), QStringLiteral("Light"));
    EXPECT_EQ(pane->contactSheetOrientationPicker()->currentText(), QStringLiteral("Portrait"));
    EXPECT_EQ(pane->retentionPicker()->currentText(), QStringLiteral("90 days"));
    EXPECT_EQ(pane->stillsField()->text(), QStringLiteral("4"));
    EXPECT_EQ(pane->offsetField()->text(), QStringLiteral("2.5"));
}
