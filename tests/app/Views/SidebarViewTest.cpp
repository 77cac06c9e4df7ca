// The sidebar: section rows with their summary lines, the scan and issue panels, and their lists' one
// Tab stop each.
#include "ViewStores.h"

#include "Support/Formatters.h"
#include "Views/IssuePreviewRow.h"
#include "Views/PlainButton.h"
#include "Views/SidebarClipRow.h"
#include "Views/SidebarMetricRow.h"
#include "Views/SidebarNavigationRow.h"
#include "Views/SidebarSection.h"
#include "Views/SidebarView.h"
#include "Views/Spinner.h"
#include "Views/WindowState.h"

#include <QTest>

using namespace kb;
using kbtest::find;
using kbtest::shown;

namespace {

// Drives a real sidebar over the stores inherited from ViewStores: a test changes the store or the
// window state, or clicks a row, calls settle(), and then reads the widgets by object name. The
// lookup helpers report only what the sidebar held at its last refresh, so a change that is not
// followed by settle() may not be seen. The window state is declared before the sidebar because
// the sidebar is constructed from it, and members are destroyed in reverse order, so the sidebar
// goes first.
struct SidebarFixture : kbtest::ViewStores {
    WindowState window;
    SidebarView sidebar{*store, window};
    SidebarFixture() {
        sidebar.resize(280, 900);
        sidebar.show();
        settle();
    }
    // The explicit refresh comes after the shared settling, so the sidebar is rebuilt from the
    // state that settling leaves behind.
    void settle() {
        kbtest::settle();
        sidebar.refreshNow();
    }
    QString metric(const QString& title) {
        return find<SidebarMetricRow>(&sidebar, QStringLiteral("metric.") + title)->value();
    }
    // Looks through all clip rows in the widget tree and drops the hidden ones, since a row can
    // exist without showing a clip. The order is that of the child widgets, which the tests index
    // as clip order.
    QList<SidebarClipRow*> shownClipRows() {
        QList<SidebarClipRow*> rows;
        for (auto* row : sidebar.findChildren<SidebarClipRow*>())
            if (shown(row))
                rows << row;
        return rows;
    }
    template <class T> QList<T*> shownNamed(const QString& name) {
        QList<T*> result;
        for (auto* widget : sidebar.findChildren<T*>(name))
            if (shown(widget))
                result << widget;
        return result;
    }
    // Searches inside the Overview panel only. metric() looks through the whole sidebar and could
    // return a row with the same title from another panel.
    QString issuesMetric(const QString& title) {
        auto* overview = find<SidebarSection>(&sidebar, QStringLiteral("overviewPanel"));
        return find<SidebarMetricRow>(overview, QStringLiteral("metric.") + title)->value();
    }
};

} // namespace

TEST(Sidebar, BeforeAnyScanShowsEmptySummariesOnBothSides) {
    SidebarFixture f;
    auto* scanRow = f.sidebar.row(AppSection::scan);
    auto* issuesRow = f.sidebar.row(AppSection::issues);
    EXPECT_TRUE(scanRow->isSelected());
    EXPECT_FALSE(issuesRow->isSelected());
    EXPECT_EQ(scanRow->detail(), QStringLiteral("No source selected"));
    EXPECT_EQ(issuesRow->detail(), QStringLiteral("No errors or notes"));
    EXPECT_EQ(kbtest::symbolOf(find(scanRow, QStringLiteral("sectionIcon"))), QStringLiteral("film.stack"));
    EXPECT_EQ(kbtest::symbolOf(find(issuesRow, QStringLiteral("sectionIcon"))),
              QStringLiteral("exclamationmark.triangle"));

    EXPECT_FALSE(shown(find<Spinner>(&f.sidebar, QStringLiteral("scanActivity"))));
    EXPECT_EQ(kbtest::textOf(find(&f.sidebar, QStringLiteral("scanProgressText"))), f.store->progressText());
    EXPECT_FALSE(shown(find(&f.sidebar, QStringLiteral("scanSourcePath"))));
    EXPECT_EQ(f.metric(QStringLiteral("Clips")), QStringLiteral("0"));
    // The expected text comes from the same formatters the application has, so this checks that
    // zero reaches the row, not how a zero duration or size is spelled.
    EXPECT_EQ(f.metric(QStringLiteral("Duration")), QString::fromStdString(ReportFormatters::duration(0.0)));
    EXPECT_EQ(f.metric(QStringLiteral("Size")), QString::fromStdString(ReportFormatters::fileSize(0)));
    EXPECT_EQ(f.metric(QStringLiteral("Proxies")), QStringLiteral("0 excluded"));
    EXPECT_FALSE(shown(find(&f.sidebar, QStringLiteral("clipsPanel"))));

    // The click has to travel through the window state: the selected section is checked first,
    // then the two rows and the panels that follow from it.
    QTest::mouseClick(issuesRow, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.window.selectedSection(), AppSection::issues);
    EXPECT_TRUE(issuesRow->isSelected());
    EXPECT_FALSE(scanRow->isSelected());
    EXPECT_FALSE(shown(find(&f.sidebar, QStringLiteral("scanSidebarSections"))));
    EXPECT_EQ(f.issuesMetric(QStringLiteral("Errors")), QStringLiteral("0"));
    EXPECT_EQ(f.issuesMetric(QStringLiteral("Metadata Notes")), QStringLiteral("0"));
    EXPECT_TRUE(shown(find(&f.sidebar, QStringLiteral("noIssuesLabel"))));

    // No section selected looks exactly like Scan.
    f.window.setSelectedSection(std::nullopt);
    f.settle();
    EXPECT_TRUE(scanRow->isSelected());
    EXPECT_TRUE(shown(find(&f.sidebar, QStringLiteral("scanSidebarSections"))));
}

// Each case gives errors, notes for each clip and the two expected lines. For {0, 3} there are two
// clips, one without notes and one with three, hence "2 clips" and "0 errors, 3 notes". A zero is
// still written when the other count is not zero; only when both are zero does the line change to
// "No errors or notes".
TEST(Sidebar, SummaryLinesCountWithoutSingularForms) {
    const struct {
        int errors;
        std::vector<int> notesPerClip;
        const char* scan;
        const char* issues;
    } cases[] = {
        {0, {0, 3}, "2 clips", "0 errors, 3 notes"},
        {1, {0}, "1 clips", "1 errors, 0 notes"},
        {0, {}, "No source selected", "No errors or notes"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the clips and errors of one case out of the counts of
        // the next.
        SidebarFixture f;
        std::vector<ClipMetadata> clips;
        for (int notes : c.notesPerClip)
            clips.push_back(
                f.clip("N" + std::to_string(clips.size()) + ".mov", std::vector<std::string>(notes, "n")));
        f.setClips(clips);
        for (int i = 0; i < c.errors; ++i)
            f.addError("/card/x.mov", "broken");
        f.settle();
        EXPECT_EQ(f.sidebar.row(AppSection::scan)->detail(), QString::fromUtf8(c.scan));
        EXPECT_EQ(f.sidebar.row(AppSection::issues)->detail(), QString::fromUtf8(c.issues));
    }
}

// The scan is held half-way: its work waits in the pool until runAll(), so the test can look at
// the sidebar while the store still reports scanning.
TEST(Sidebar, ScanRowFollowsTheProgressTextWhileScanning) {
    SidebarFixture f;
    const auto card = f.card({"A.mov", "B.mov"});
    f.store->useSourceFolder(card, *f.settings);
    f.settle();
    ASSERT_TRUE(f.store->isScanning());
    EXPECT_EQ(f.sidebar.row(AppSection::scan)->detail(), f.store->progressText());
    EXPECT_TRUE(shown(find<Spinner>(&f.sidebar, QStringLiteral("scanActivity"))));
    EXPECT_EQ(kbtest::textOf(find(&f.sidebar, QStringLiteral("scanSourcePath"))),
              QString::fromStdString(card.string()));
    // Set by hand because no queued work has run yet. The row must pick up a text that changes
    // during the scan, not only the one present when it began.
    f.store->setProgressText(QStringLiteral("Reading metadata 1 of 2..."));
    f.settle();
    EXPECT_EQ(f.sidebar.row(AppSection::scan)->detail(), QStringLiteral("Reading metadata 1 of 2..."));

    // Runs the waiting work to its end, after which the row goes back from the progress text to
    // the clip count.
    f.pool.runAll();
    f.settle();
    ASSERT_FALSE(f.store->isScanning());
    EXPECT_EQ(f.sidebar.row(AppSection::scan)->detail(), QStringLiteral("2 clips"));
}

TEST(Sidebar, ClipPanelListsTheFirstEighteenClips) {
    // The two sides of the limit: 18 clips fill the list exactly and the "more" line stays hidden,
    // while 19 leave 19 - 18 = 1 clip over, giving "1 more clips".
    for (int count : {18, 19}) {
        SidebarFixture f;
        auto clips = f.clips(count);
        // A clip without a duration must read "Unknown" in its subtitle, and the pending clip
        // after it must get a different symbol from the first.
        clips[0].durationSeconds.reset();
        clips[1].status = ClipStatus::pending;
        f.setClips(clips);
        f.settle();
        const auto rows = f.shownClipRows();
        ASSERT_EQ(rows.size(), 18);
        EXPECT_EQ(rows[0]->title(), QStringLiteral("C000.mov"));
        EXPECT_TRUE(rows[0]->subtitle().startsWith(QStringLiteral("A001 - Unknown - ")))
            << rows[0]->subtitle().toStdString();
        EXPECT_EQ(kbtest::symbolOf(find(rows[0], QStringLiteral("clipStatusIcon"))), QStringLiteral("film"));
        EXPECT_EQ(kbtest::symbolOf(find(rows[1], QStringLiteral("clipStatusIcon"))),
                  QStringLiteral("film.stack"));
        auto* more = find(&f.sidebar, QStringLiteral("moreClips"));
        EXPECT_EQ(shown(more), count == 19);
        if (count == 19)
            EXPECT_EQ(kbtest::textOf(more), QStringLiteral("1 more clips"));
    }
}

TEST(Sidebar, PressingAClipOrNoteOpensItInTheScanWorkspace) {
    SidebarFixture f;
    auto clips = f.clips(3);
    clips[2].colorInfo.colorWarnings = {"Gamma guessed from the file name"};
    f.setClips(clips);
    // Starting in Issues makes the later check meaningful: pressing the note has to change the
    // section to Scan as well as select and inspect the clip.
    f.window.setSelectedSection(AppSection::issues);
    f.settle();

    const auto notes = f.shownNamed<PlainButton>(QStringLiteral("notePreviewButton"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(find<IssuePreviewRow>(notes[0], QStringLiteral("notePreviewRow"))->detail(),
              QStringLiteral("Gamma guessed from the file name"));
    QTest::mouseClick(notes[0], Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.window.selectedSection(), AppSection::scan);
    EXPECT_EQ(f.store->selectedClipIDs(), std::set<Uuid>{clips[2].id});
    EXPECT_EQ(f.store->inspectedClipID(), clips[2].id);
    EXPECT_TRUE(f.store->isInspectorVisible());

    // This relies on the press before it having switched to Scan, where the clip rows are shown.
    // The second row must move the inspector from the third clip to the second.
    QTest::mouseClick(f.shownClipRows()[1], Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.store->inspectedClipID(), clips[1].id);
}

// The clip rows are one Tab stop, and a new card never leaves it on a row it hides: the stop goes to
// the first row shown. A row pressed with the mouse while another has the focus takes the focus.
TEST(Sidebar, ClipRowsKeepOneTabStopOnARowShown) {
    SidebarFixture f;
    // Keyboard focus needs an active window, so without this the focus checks below could not be
    // relied on.
    f.sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.sidebar));
    // Hidden rows are included on purpose: a row that kept its Tab stop after being hidden would
    // appear here as a second or wrong entry.
    const auto stops = [&] {
        QList<SidebarClipRow*> taking;
        for (auto* row : f.sidebar.findChildren<SidebarClipRow*>())
            if (row->focusPolicy() & Qt::TabFocus)
                taking << row;
        return taking;
    };
    f.setClips(f.clips(18));
    f.settle();
    const auto rows = f.shownClipRows();
    ASSERT_EQ(rows.size(), 18);
    EXPECT_EQ(stops(), QList<SidebarClipRow*>{rows[0]});
    rows[16]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(stops(), QList<SidebarClipRow*>{rows[16]});
    // Going from 18 clips to 3 hides the row that holds the stop, index 16. The stop must return
    // to the very widget that was first before, so the rows are expected to be reused for the new
    // clips.
    f.setClips(f.clips(3));
    f.settle();
    ASSERT_EQ(f.shownClipRows().size(), 3);
    EXPECT_EQ(stops(), QList<SidebarClipRow*>{rows[0]});

    // The section rows: Tab comes to the section shown, and a section chosen with the mouse takes the
    // focus from the other row.
    auto* scan = f.sidebar.row(AppSection::scan);
    auto* issues = f.sidebar.row(AppSection::issues);
    EXPECT_TRUE(scan->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(issues->focusPolicy() & Qt::TabFocus);
    // The focus is put on the Scan row first, so that the click on Issues has to take it away.
    scan->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(issues, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.window.selectedSection(), AppSection::issues);
    EXPECT_TRUE(issues->hasFocus());
    EXPECT_FALSE(scan->focusPolicy() & Qt::TabFocus);
}

// Eleven clips with 2 + 1 notes each make 33, and the clean clip adds none. The metrics show the
// full 9 and 33 while the lists stop at 8 errors and 10 notes. Note previews go by clip, each
// showing its clip's first note, so 11 clips with notes are what pushes that list past its limit.
TEST(Sidebar, IssuePanelsCapTheirRowsButCountEverything) {
    SidebarFixture f;
    std::vector<ClipMetadata> clips;
    for (int i = 0; i < 11; ++i)
        clips.push_back(f.clip("W" + std::to_string(i) + ".mov", {"first", "second"}, {"colour"}));
    clips.push_back(f.clip("Clean.mov"));
    f.setClips(clips);
    for (int i = 0; i < 9; ++i)
        f.addError("/card/a.mov, /card/b" + std::to_string(i) + ".mov", "cannot open");
    f.window.setSelectedSection(AppSection::issues);
    f.settle();

    EXPECT_EQ(f.issuesMetric(QStringLiteral("Errors")), QStringLiteral("9"));
    EXPECT_EQ(f.issuesMetric(QStringLiteral("Metadata Notes")), QStringLiteral("33"));
    const auto errors = f.shownNamed<IssuePreviewRow>(QStringLiteral("errorPreviewRow"));
    ASSERT_EQ(errors.size(), 8);
    // The error's path holds two files, "/card/a.mov, /card/b0.mov", and the title is what follows
    // the last slash.
    EXPECT_EQ(errors[0]->title(), QStringLiteral("b0.mov"));
    EXPECT_EQ(errors[0]->detail(), QStringLiteral("cannot open"));
    const auto notes = f.shownNamed<IssuePreviewRow>(QStringLiteral("notePreviewRow"));
    ASSERT_EQ(notes.size(), 10);
    EXPECT_EQ(notes[0]->detail(), QStringLiteral("first"));
    EXPECT_FALSE(shown(find(&f.sidebar, QStringLiteral("noIssuesLabel"))));
}

// An excluded proxy is neither an error nor a note, so the section row still reads "No errors or
// notes", yet it is enough to hide the label in the panel.
TEST(Sidebar, ExcludedProxiesAloneHideNoIssues) {
    SidebarFixture f;
    const auto card = f.card({"A.mov"});
    std::filesystem::create_directories(card / "Proxy");
    kbtest::writeFile(card / "Proxy" / "A_proxy.mov", "clip");
    f.scanToCompletion(card);
    f.window.setSelectedSection(AppSection::issues);
    f.settle();
    ASSERT_EQ(f.store->proxyCount(), 1);
    EXPECT_EQ(f.issuesMetric(QStringLiteral("Proxies")), QStringLiteral("1 excluded"));
    EXPECT_FALSE(shown(find(&f.sidebar, QStringLiteral("noIssuesLabel"))));
    EXPECT_EQ(f.sidebar.row(AppSection::issues)->detail(), QStringLiteral("No errors or notes"));
}

// With many notes in a tall sidebar, the Overview rows stay together (the spare height goes below
// the panels) and every note preview has room for both of its lines.
TEST(Sidebar, IssuePanelsKeepTheirRowsTogetherAndWhole) {
    SidebarFixture f;
    // The narrow width forces the long note past two lines, and the great height leaves spare room
    // that a careless layout would spread between the rows.
    f.sidebar.resize(200, 1400);
    std::vector<ClipMetadata> clips;
    for (int i = 0; i < 6; ++i)
        clips.push_back(f.clip(
            "N" + std::to_string(i) + ".mov",
            {"Timecode track missing on this clip, the start was read from the file name", "b", "c", "d"}));
    f.setClips(clips);
    f.window.setSelectedSection(AppSection::issues);
    f.settle();

    auto* overview = find<SidebarSection>(&f.sidebar, QStringLiteral("overviewPanel"));
    QList<int> tops;
    for (const char* title : {"Errors", "Metadata Notes", "Proxies"})
        tops << find<SidebarMetricRow>(overview, QStringLiteral("metric.") + title)->geometry().top();
    const int rowHeight = find<SidebarMetricRow>(overview, QStringLiteral("metric.Errors"))->height();
    // The distance between the tops of neighbouring rows is one row height plus the gap, so this
    // allows at most 8 pixels between them.
    EXPECT_LE(tops[1] - tops[0], rowHeight + 8);
    EXPECT_LE(tops[2] - tops[1], rowHeight + 8);

    const auto notes = f.shownNamed<IssuePreviewRow>(QStringLiteral("notePreviewRow"));
    // Six clips with four notes each give 24 notes but six previews, one for each clip and below
    // the limit of ten.
    ASSERT_EQ(notes.size(), 6);
    for (IssuePreviewRow* row : notes) {
        auto* detail = find<ElidedLabel>(row, QStringLiteral("issueDetail"));
        EXPECT_GE(detail->height(), detail->fontMetrics().lineSpacing() * 2) << detail->text().toStdString();
        EXPECT_NE(detail->displayedText(), detail->text()) << "a long note is shortened, not cut";
    }
}
