// The export controls: the format switches bound to the window's set, and the two buttons'
// titles, styles, enabled states and click handling through the store's export states.
#include "ClipViewFixtures.h"

#include "Views/ExportButtonLabel.h"
#include "Views/ExportControls.h"
#include "Views/ToggleSwitch.h"
#include "Views/WindowState.h"

#include <QGridLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace kb;
using kbtest::ClipSession;

namespace {

// Drives a shown ExportControls through clicks, keys and direct changes to its state, then checks
// what the widgets show. The format switches share their set with the WindowState, so changes are
// pushed from both ends: a click has to reach the set, and a set changed from outside has to reach
// the switches. The two buttons follow the store, whose export state is either forced with
// setExporting or produced by a real export. In the second case the session's pool has to be run
// by the test before the export can end.
struct Controls : ClipSession {
    WindowState window;
    // Declared after the window state, so it is destroyed first, while the window, the store and
    // the settings it was built on still exist.
    std::unique_ptr<ExportControls> view;

    Controls() {
        view = std::make_unique<ExportControls>(*store, *settings, window);
        view->show();
    }
    ToggleSwitch* toggle(const char* format) const {
        return kbtest::find<ToggleSwitch>(view.get(), QStringLiteral("formatToggle.") + format);
    }
    // The ignore-clicks state of a button: neither pointer nor keyboard focus reaches it.
    static bool ignoresClicks(const QPushButton* button) {
        // The attribute stops mouse events alone, so the focus policy is checked too: a focused
        // button would still take the space key. Neither one disables the button, and isEnabled()
        // stays true for the button whose export runs.
        return button->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               button->focusPolicy() == Qt::NoFocus;
    }
};

// Whether the switch is drawn on, read from its picture: the white knob sits at the trailing end
// of the track when on, at the leading end when off.
bool drawnOn(ToggleSwitch* toggle) {
    const QImage image = toggle->grab().toImage();
    const int y = image.height() / 2;
    // The small track is 26 by 15, with the same room on every side for the focus ring.
    const int room = (image.height() - 15) / 2;
    // Both sample points lie 4 pixels inside the track's ends, at mid height. With a room of 3 the
    // image is 32 by 21, the track covers columns 3 to 28, and the samples fall on columns 24 and
    // 7.
    const int right = image.width() - 1 - room - 4;
    const int left = image.width() - room - 26 + 4;
    // Comparing the two ends with each other avoids naming a track colour: the end with the white
    // knob is the lighter one.
    return image.pixelColor(right, y).lightness() > image.pixelColor(left, y).lightness();
}

// Every switch drawn as the window's set says.
void expectDrawnAsTheSet(const Controls& c, const char* when) {
    SCOPED_TRACE(when);
    for (const auto& entry : EnumTable<ExportFormat>::entries) {
        const std::string name(entry.raw);
        ToggleSwitch* toggle = c.toggle(name.c_str());
        // The checked state and the picture are compared separately, because a switch can be
        // checked while its knob is still painted at the other end.
        EXPECT_EQ(toggle->isChecked(), c.window.exportFormats().contains(entry.value)) << name;
        EXPECT_EQ(drawnOn(toggle), c.window.exportFormats().contains(entry.value)) << name;
    }
}

} // namespace

// The knob follows the state however it changes: the window's first set, a click, the keyboard,
// another view changing the set, and with the knob animating.
TEST(ExportControls, SwitchesAreDrawnAsTheWindowsSetAfterEveryChange) {
    Controls c;
    expectDrawnAsTheSet(c, "a new window");
    // The set starts as HTML, PDF and CSV. This click takes HTML out and the space key below adds
    // JSON, so both directions of the knob are covered.
    c.toggle("HTML")->click();
    expectDrawnAsTheSet(c, "a click");
    c.toggle("JSON")->setFocus();
    QTest::keyClick(c.toggle("JSON"), Qt::Key_Space);
    expectDrawnAsTheSet(c, "the space key");
    c.window.setExportFormats({ExportFormat::html});
    expectDrawnAsTheSet(c, "the set changed elsewhere");
    EXPECT_EQ(c.window.exportFormats(), std::set<ExportFormat>{ExportFormat::html});

    ui::setAnimationsEnabled(true);
    // With animations on, the outside change moves several knobs and the click then adds JSON,
    // leaving PDF, CSV and JSON on.
    c.window.setExportFormats({ExportFormat::pdf, ExportFormat::csv});
    QTest::mouseClick(c.toggle("JSON"), Qt::LeftButton);
    // The picture is read after the slide has had time to finish; a knob caught midway could be
    // lighter at neither sample point.
    QTest::qWait(400);
    expectDrawnAsTheSet(c, "animated");
    // The setting is not part of the fixture, so it is put back here for the tests that run later
    // in the same process.
    ui::setAnimationsEnabled(false);
    kbtest::saveScreenshot(c.view.get(), QStringLiteral("export-switches"));
}

TEST(ExportControls, SwitchesEditTheWindowsFormatSet) {
    Controls c;
    EXPECT_TRUE(c.toggle("HTML")->isChecked());
    EXPECT_TRUE(c.toggle("PDF")->isChecked());
    EXPECT_TRUE(c.toggle("CSV")->isChecked());
    EXPECT_FALSE(c.toggle("JSON")->isChecked());
    c.toggle("JSON")->click();
    c.toggle("PDF")->click();
    // HTML, PDF and CSV, plus JSON and minus PDF, leaves these three.
    EXPECT_EQ(c.window.exportFormats(),
              (std::set<ExportFormat>{ExportFormat::html, ExportFormat::csv, ExportFormat::json}));
    // Another view changing the window's set moves the switches.
    c.window.setExportFormats({ExportFormat::pdf});
    EXPECT_TRUE(c.toggle("PDF")->isChecked());
    EXPECT_FALSE(c.toggle("HTML")->isChecked());
}

TEST(ExportControls, ButtonsFollowTheStoresExportState) {
    // The state to set up comes first, then what the buttons must show in it. An empty `running`
    // means that no export is active.
    struct Row {
        const char* state;
        bool clips;
        bool formats;
        std::optional<ScanStore::ExportKind> running;
        bool reportEnabled;
        const char* reportTitle;
        bool sheetEnabled;
        const char* sheetTitle;
        const char* sheetStyle;
        bool ignoresClicks;
    };
    using K = ScanStore::ExportKind;
    // The report needs clips and at least one format, the contact sheet needs clips alone. While
    // one export runs, its own button stays enabled with a progress title and the other is
    // disabled, yet both ignore clicks.
    const Row rows[] = {
        {"no clips", false, true, {}, false, "Report", false, "Contact Sheet", "bordered", false},
        {"no format", true, false, {}, false, "Report", true, "Contact Sheet", "bordered", false},
        {"idle", true, true, {}, true, "Report", true, "Contact Sheet", "bordered", false},
        {"report runs", true, true, K::report, true, "Creating Report...", false, "Contact Sheet", "bordered",
         true},
        {"sheet runs", true, true, K::contactSheet, false, "Report", true, "Creating Sheet...", "prominent",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // Each row gets a fresh session and window, so an emptied set or a running export cannot
        // carry over into the next row.
        Controls c;
        if (row.clips)
            c.listClips(2);
        if (!row.formats)
            c.window.setExportFormats({});
        if (row.running)
            c.store->setExporting(true, row.running);
        EXPECT_EQ(c.view->reportButton()->isEnabled(), row.reportEnabled);
        EXPECT_EQ(c.view->reportLabel()->title(), QString::fromLatin1(row.reportTitle));
        // An empty optional compares unequal to any kind, so the idle rows expect no loading state
        // here.
        EXPECT_EQ(c.view->reportLabel()->isLoading(), row.running == K::report);
        EXPECT_EQ(ExportControls::buttonStyle(c.view->reportButton()), QStringLiteral("prominent"));
        EXPECT_EQ(c.view->contactSheetButton()->isEnabled(), row.sheetEnabled);
        EXPECT_EQ(c.view->contactSheetLabel()->title(), QString::fromLatin1(row.sheetTitle));
        EXPECT_EQ(c.view->contactSheetLabel()->isLoading(), row.running == K::contactSheet);
        EXPECT_EQ(ExportControls::buttonStyle(c.view->contactSheetButton()),
                  QString::fromLatin1(row.sheetStyle));
        EXPECT_EQ(Controls::ignoresClicks(c.view->reportButton()), row.ignoresClicks);
        EXPECT_EQ(Controls::ignoresClicks(c.view->contactSheetButton()), row.ignoresClicks);
        EXPECT_EQ(
            c.view->reportLabel()->findChild<QLabel*>(QStringLiteral("exportButtonTitle"))->font().bold(),
            row.running == K::report);

        // The end of an export brings both buttons back to idle.
        c.store->setExporting(false, std::nullopt);
        EXPECT_EQ(c.view->reportLabel()->title(), QStringLiteral("Report"));
        EXPECT_FALSE(Controls::ignoresClicks(c.view->reportButton()));
    }
}

TEST(ExportControls, ReportExportsTheChosenFormatsAndASecondPressDoesNothing) {
    Controls c;
    c.acceptSource();
    c.listClips(1);
    c.toggle("JSON")->click();
    c.panel->answers = {QString::fromStdString((c.dir / "out").string())};
    std::filesystem::create_directories(c.dir / "out");
    c.view->reportButton()->click();
    EXPECT_EQ(c.panel->prompts, std::vector<QString>{"Export"});
    // The export is still active at this point because its work waits in the pool, which leaves a
    // stable moment for the second presses.
    EXPECT_EQ(c.store->activeExportKind(), ScanStore::ExportKind::report);

    // A keyboard press while the export runs does not start a second one.
    c.view->reportButton()->click();
    // click() passes by the mouse and focus blocks. The report button is enabled, so its press has
    // to be turned away further on, while this button is disabled and click() does nothing.
    c.view->contactSheetButton()->click();
    EXPECT_EQ(c.panel->prompts.size(), 1u);

    ASSERT_TRUE(kbtest::waitUntil([&] {
        c.pool.runAll();
        return !c.store->isExporting();
    }));
    // One entry means one report was made, so the second press queued nothing either. JSON was
    // switched on above, hence all four formats.
    EXPECT_EQ(c.reportFormats,
              (std::vector<std::set<ExportFormat>>{
                  {ExportFormat::html, ExportFormat::pdf, ExportFormat::csv, ExportFormat::json}}));
    EXPECT_EQ(c.view->reportLabel()->title(), QStringLiteral("Report"));

    c.panel->answers = {QString::fromStdString((c.dir / "out").string())};
    c.view->contactSheetButton()->click();
    ASSERT_TRUE(kbtest::waitUntil([&] {
        c.pool.runAll();
        return !c.store->isExporting();
    }));
    // A count of one also shows that the press made during the report was dropped and not held
    // back until later.
    EXPECT_EQ(c.contactSheets, 1);
}

TEST(ExportControls, WrappedSwitchesFormATwoByTwoGrid) {
    Controls c;
    c.view->setWrapsFormats(true);
    auto* grid =
        qobject_cast<QGridLayout*>(kbtest::find(c.view.get(), QStringLiteral("formatSwitches"))->layout());
    ASSERT_TRUE(grid);
    // Looks up the item named "formatSwitch.", which is what the grid holds, and not the
    // "formatToggle." switch that the other tests press.
    const auto cell = [&](const char* format) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(
            grid->indexOf(kbtest::find(c.view.get(), QStringLiteral("formatSwitch.") + format)), &row,
            &column, &rowSpan, &columnSpan);
        return std::pair{row, column};
    };
    EXPECT_EQ(cell("HTML"), (std::pair{0, 0}));
    EXPECT_EQ(cell("PDF"), (std::pair{0, 1}));
    EXPECT_EQ(cell("CSV"), (std::pair{1, 0}));
    EXPECT_EQ(cell("JSON"), (std::pair{1, 1}));
    c.view->setWrapsFormats(false);
    // The layout is fetched again because a widget has one layout at a time, so the earlier grid
    // pointer no longer describes it.
    EXPECT_TRUE(
        qobject_cast<QHBoxLayout*>(kbtest::find(c.view.get(), QStringLiteral("formatSwitches"))->layout()));
}
