// The scan workspace: its two faces, the status line through a scan's life (at every width:
// ScanStatusViewTest), the scan button's keys, and the inspector pane's widths.
#include "ViewStores.h"

#include "Views/ElidedLabel.h"
#include "Views/ProductionPresetScanPicker.h"
#include "Views/ScanStatusView.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/WindowState.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kb;
using kbtest::find;
using kbtest::shown;

namespace {

// Each test puts a workspace in a host window over the stores inherited from ViewStores, drives it
// through the store, the mouse or the keys, and reads back what the widgets show. Scan work waits
// in the pool until a test runs it, so a test can stop partway through a scan and look. Changes
// reach the widgets through the event loop, so tests call settle() between an action and the
// checks on it. Sizes, palettes and a blocked export folder are varied in the later tests on the
// same fixture.
struct WorkspaceFixture : kbtest::ViewStores {
    // Declared before host because members are destroyed in reverse order: host deletes the
    // workspace, its child, while window still exists.
    WindowState window;
    QWidget host;
    // Owned by host as a Qt child, like field below, so neither is deleted here. Both initialisers
    // use host, which must stay declared above them.
    ScanWorkspaceView* workspace = new ScanWorkspaceView(*store, *settings, window, &host);
    QLineEdit* field = new QLineEdit(&host); // stands for a text field of the production bar

    WorkspaceFixture() {
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(workspace);
        layout->addWidget(field);
        host.resize(1200, 700);
        host.show();
        host.activateWindow();
        // Keyboard focus only takes effect in an active window, and the key tests depend on it.
        // This is an EXPECT because a fatal assertion cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        kbtest::settle();
    }
    QPushButton* scanButton() { return workspace->status()->scanButton(); }
    bool progressShown() { return shown(find<QProgressBar>(workspace, QStringLiteral("scanProgressBar"))); }
    bool pickerEnabled() {
        return workspace->status()->findChild<ProductionPresetScanPicker*>()->isEnabled();
    }
    // Takes the focus away from the text field first, so that the key counts as pressed outside
    // it, then sends the key to the host window rather than to the button.
    void key(int key) {
        workspace->status()->setFocus();
        QTest::keyClick(&host, Qt::Key(key));
        kbtest::settle();
    }
};

} // namespace

TEST(ScanWorkspace, BeforeAFolderOnlyTheEmptyStateShows) {
    WorkspaceFixture f;
    EXPECT_TRUE(f.workspace->isShowingEmptyState());
    EXPECT_FALSE(shown(f.workspace->status()));
    EXPECT_FALSE(shown(f.workspace->bottomBar()));
    EXPECT_FALSE(shown(f.workspace->inspector()));
}

TEST(ScanWorkspace, ScanButtonFollowsAScanThroughCancelAndCompletion) {
    WorkspaceFixture f;
    const auto card = f.card({"A.mov", "B.mov"});
    f.store->useSourceFolder(card, *f.settings);
    kbtest::settle();
    // Nothing has run the pool yet, so the scan is held in progress for all the checks up to
    // runAll().
    ASSERT_TRUE(f.store->isScanning());
    EXPECT_FALSE(f.workspace->isShowingEmptyState());
    EXPECT_TRUE(f.progressShown());
    EXPECT_FALSE(f.pickerEnabled());
    EXPECT_EQ(f.scanButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(kbtest::symbolOf(f.scanButton()), QStringLiteral("stop.circle"));
    EXPECT_TRUE(f.scanButton()->isEnabled());
    EXPECT_EQ(find<QProgressBar>(f.workspace, QStringLiteral("scanProgressBar"))->toolTip(),
              f.store->scanProgressHelpText());

    // Return does nothing while scanning; Escape cancels.
    f.key(Qt::Key_Return);
    EXPECT_TRUE(f.store->isScanning());
    EXPECT_FALSE(f.store->isCancellingScan());
    f.key(Qt::Key_Escape);
    // Escape only requests the cancel. The scan still counts as running and the button stays
    // disabled until the queued work has been run below.
    ASSERT_TRUE(f.store->isCancellingScan());
    EXPECT_EQ(f.scanButton()->text(), QStringLiteral("Cancelling..."));
    EXPECT_FALSE(f.scanButton()->isEnabled());

    f.pool.runAll();
    kbtest::settle();
    ASSERT_FALSE(f.store->isScanning());
    EXPECT_EQ(f.scanButton()->text(), QStringLiteral("Scan"));
    EXPECT_EQ(kbtest::symbolOf(f.scanButton()), QStringLiteral("play.circle"));
    EXPECT_TRUE(f.scanButton()->isEnabled());
    EXPECT_TRUE(f.pickerEnabled());
    EXPECT_FALSE(shown(f.workspace->bottomBar())) << "a cancelled scan shows no production bar";

    // Return in a text field belongs to the field; elsewhere it starts a scan of the same folder.
    f.field->setFocus();
    // Sent straight to the field, since key() would move the focus to the status line and test the
    // other case.
    QTest::keyClick(f.field, Qt::Key_Return);
    kbtest::settle();
    EXPECT_FALSE(f.store->isScanning());
    f.key(Qt::Key_Return);
    ASSERT_TRUE(f.store->isScanning());
    // Runs one job at a time and stops as soon as the scan ends, so preview work may still be
    // queued for the checks below. The pending() test ends the loop if the pool runs dry, and the
    // assertion after it then fails instead of the test hanging.
    while (f.store->isScanning() && f.pool.pending() > 0)
        f.pool.run();
    kbtest::settle();
    ASSERT_TRUE(f.store->hasCompletedScan());
    EXPECT_TRUE(shown(f.workspace->bottomBar()));
    // Stills can outlast the scan. Progress then stays visible, but the button already offers a
    // new scan instead of a cancel.
    if (f.store->isGeneratingPreviews()) {
        EXPECT_TRUE(f.progressShown());
        EXPECT_EQ(f.scanButton()->text(), QStringLiteral("Scan"));
        EXPECT_TRUE(f.scanButton()->isEnabled());
    }

    // A new scan hides the bar until it completes.
    QTest::mouseClick(f.scanButton(), Qt::LeftButton);
    kbtest::settle();
    EXPECT_TRUE(f.store->isScanning());
    EXPECT_FALSE(shown(f.workspace->bottomBar()));
}

TEST(ScanWorkspace, InspectorPaneKeepsItsWidthsAndTheMainPaneItsMinimum) {
    WorkspaceFixture f;
    f.scanToCompletion(f.card({"A.mov"}));
    kbtest::settle();
    EXPECT_FALSE(shown(f.workspace->inspector()));
    f.store->showDetails(f.store->clips().front().id);
    kbtest::settle();
    ASSERT_TRUE(shown(f.workspace->inspector()));
    // The window narrows step by step with the inspector open, so both panes must give up width
    // without either passing its limits. The layout has to settle after each resize before widths
    // are read.
    for (int width : {1600, 1100, 980}) {
        f.host.resize(width, 700);
        kbtest::settle();
        EXPECT_GE(f.workspace->mainPane()->width(), f.workspace->mainPane()->minimumSizeHint().width())
            << width;
        EXPECT_GE(f.workspace->inspector()->width(), ScanWorkspaceView::inspectorMinimumWidth) << width;
        EXPECT_LE(f.workspace->inspector()->width(), ScanWorkspaceView::inspectorMaximumWidth) << width;
    }
    f.store->setInspectorVisible(false);
    kbtest::settle();
    EXPECT_FALSE(shown(f.workspace->inspector()));
}

TEST(ScanWorkspace, LongSourcePathKeepsBothEnds) {
    WorkspaceFixture f;
    const auto card = f.card({"A.mov"}) / "a_very_long_folder_name_for_a_camera_card" /
                      "and_another_level_below_it" / "A001_C003_20240101_FINAL_ROLL";
    std::filesystem::create_directories(card);
    kbtest::writeFile(card / "A.mov", "clip");
    f.store->useSourceFolder(card, *f.settings);
    kbtest::settle();
    f.host.resize(1000, 700);
    kbtest::settle();
    auto* path = find<ElidedLabel>(f.workspace, QStringLiteral("statusSourcePath"));
    // Without this the two checks below would also pass on a path shown in full, and would prove
    // nothing about where it is cut.
    ASSERT_TRUE(path->isElided());
    EXPECT_TRUE(path->displayedText().startsWith(QStringLiteral("/"))) << path->displayedText().toStdString();
    EXPECT_TRUE(path->displayedText().endsWith(QStringLiteral("FINAL_ROLL")))
        << path->displayedText().toStdString();
}

// In a workspace as narrow as the default window leaves it, the scan's counts stay whole beside
// the message, also while stills replace the message with a file name.
TEST(ScanWorkspace, CountsStayWholeWhileTheMessageChanges) {
    WorkspaceFixture f;
    f.host.resize(820, 700);
    const auto card = f.card({"A001C001_230101_R1AB_a_long_clip_name.mov", "A001C002.mov", "A001C003.mov"});
    f.store->useSourceFolder(card, *f.settings);
    kbtest::settle();
    auto* counts = find<QLabel>(f.workspace, QStringLiteral("statusCounts"));
    auto* message = find<ElidedLabel>(f.workspace, QStringLiteral("statusProgressText"));
    // Counts the passes that reached the checks. If every pass were skipped, the loop would
    // succeed without testing anything, which the check after it catches.
    int checked = 0;
    while (f.pool.pending() > 0) {
        f.pool.run();
        kbtest::settle();
        // Counts are only expected while progress is visible and the number of files is known.
        if (!f.store->isScanProgressVisible() || f.store->scanTotalFiles() == 0)
            continue;
        SCOPED_TRACE(message->text().toStdString());
        ASSERT_TRUE(shown(counts));
        EXPECT_TRUE(counts->text().startsWith(QStringLiteral("Enriched "))) << counts->text().toStdString();
        // The label's inner width must hold the full advance of its text, so no digit is clipped.
        // The comparison with countsText() below rules out a label that fits because its text was
        // shortened.
        EXPECT_GE(counts->contentsRect().width(), counts->fontMetrics().horizontalAdvance(counts->text()));
        EXPECT_EQ(counts->text(), ScanStatusView::countsText(*f.store));
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_FALSE(shown(counts)) << "no counts once the scan and its stills are done";
}

// The buttons read in a light and in a dark palette: Open Folder in the palette's button colours
// (its title drawn in the button text colour, on the button colour), Scan filled with the
// selection colour.
TEST(ScanWorkspace, StatusButtonsUseThePalettesColours) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette original = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette& palette : {original, dark}) {
        // Set before the fixture is built, so the widgets are created under the palette being
        // tested.
        QApplication::setPalette(palette);
        WorkspaceFixture f;
        f.store->useSourceFolder(f.card({"A.mov"}), *f.settings);
        f.pool.runAll();
        kbtest::settle();
        auto* open = find<QPushButton>(f.workspace, QStringLiteral("openFolderButton"));
        const QImage openImage = open->grab().toImage();
        // Adds up the differences of the three channels and allows less than 60, which leaves room
        // for smoothed edges. In the dark palette white text against the 0x3c button differs by
        // 195 in each channel, 585 in all, so title and face are never confused.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   60;
        };
        int text = 0, face = 0;
        for (int y = 0; y < openImage.height(); ++y)
            for (int x = 0; x < openImage.width(); ++x) {
                const QColor pixel = openImage.pixelColor(x, y);
                text += near(pixel, palette.color(QPalette::ButtonText));
                face += near(pixel, palette.color(QPalette::Button));
            }
        EXPECT_GT(text, 20) << "the title is drawn in the button text colour";
        // The face must cover over a third of the image: a 90 by 30 button has 2700 pixels and
        // needs more than 900. The title's thin strokes need only pass 20.
        EXPECT_GT(face, openImage.width() * openImage.height() / 3) << "on the button colour";
        const QImage scanImage = f.scanButton()->grab().toImage();
        // A single pixel near the left edge, at half height, stands for the fill.
        EXPECT_TRUE(
            near(scanImage.pixelColor(6, scanImage.height() / 2), palette.color(QPalette::Highlight)));
        kbtest::saveScreenshot(f.workspace->status(), palette == original ? QStringLiteral("status-light")
                                                                          : QStringLiteral("status-dark"));
    }
    QApplication::setPalette(original);
}

// A failed export: the status line keeps its words and says where the reason is to be read.
TEST(ScanWorkspace, AFailedExportSaysWhereToReadWhy) {
    WorkspaceFixture f;
    f.store->useSourceFolder(f.card({"A.mov"}), *f.settings);
    // Alternates pool work and event handling, since either may give rise to more of the other. It
    // gives up after 100 rounds and returns the condition's final state, so a stuck scan or export
    // fails the assertion.
    const auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            f.pool.runAll();
            kbtest::settle();
        }
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return !f.store->isScanning() && !f.store->isGeneratingPreviews(); }));
    // A plain file takes the name the report folder needs inside the chosen folder, so the export
    // cannot create it and fails.
    kbtest::writeFile(f.dir / "out" / "card", "a file where the report folder goes");
    f.panel->folders = {QString::fromStdString((f.dir / "out").string())};
    f.store->exportReport({ExportFormat::csv}, *f.settings);
    ASSERT_TRUE(runUntil([&] { return !f.store->isExporting(); }));
    EXPECT_EQ(f.store->progressText(), QStringLiteral("Export failed"));
    // The label's text is longer than the store's: progressText() stays short, and the pointer to
    // Issues appears only in the view.
    EXPECT_EQ(find<ElidedLabel>(f.workspace, QStringLiteral("statusProgressText"))->text(),
              QStringLiteral("Export failed \u2014 See Issues for the reason"));
}
