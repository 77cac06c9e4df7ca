// The scan session's selection actions: quick preview, opening clips, the inspector and the totals.
#include "ScanSessionFixtures.h"

#include "TempDir.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kb;
using kbtest::clipAt;
namespace fs = std::filesystem;

namespace {

// Selects rows of a four-clip ScanStore and checks what previewing, opening, inspecting and
// totalling make of that selection. The workspace and the preview panel are recording doubles
// shared with the store, so tests read the calls that reached them and script refusals. Opening by
// default applications shows its errors at once, while the player's answer needs the event loop to
// run.
struct Session {
    std::shared_ptr<kbtest::ScriptedWorkspace> workspace = std::make_shared<kbtest::ScriptedWorkspace>();
    kbtest::RecordingPanel panel;
    bool hasPanel = true;
    // The lambda captures this and reads hasPanel on each call, so a test can take the panel away
    // later. The panel and the flag are declared before the previewer and the store and so outlive
    // both members.
    std::shared_ptr<QuickLookPreviewer> previewer = std::make_shared<QuickLookPreviewer>(
        [this]() -> QuickLookPanel* { return hasPanel ? &panel : nullptr; });
    std::unique_ptr<SettingsStore> settings = kbtest::memorySettings();
    std::unique_ptr<ScanStore> store;
    std::vector<ClipMetadata> clips = {clipAt("/card/A.MOV"), clipAt("/card/B.jpg"), clipAt("/card/C.mxf"),
                                       clipAt("/card/D.mp4")};

    Session() {
        ScanStoreEnvironment env;
        env.workspace = workspace;
        env.quickLookPreviewer = previewer;
        store = std::make_unique<ScanStore>(std::move(env));
        store->clipModel()->setClips(clips);
    }
    // Rows index the initial list. The identifiers go into a set, so the order in which rows are
    // given is lost, and each call replaces the previous selection.
    void select(std::initializer_list<int> rows) {
        std::set<Uuid> ids;
        for (int row : rows)
            ids.insert(clips[std::size_t(row)].id);
        store->setSelectedClipIDs(ids);
    }
};

} // namespace

TEST(ScanStoreSelection, QuickLookTakesPreviewableClipsInListOrder) {
    Session s;
    s.select({3, 1, 0, 2});
    EXPECT_EQ(s.store->selectedClipURLs(),
              (std::vector<fs::path>{"/card/A.MOV", "/card/B.jpg", "/card/C.mxf", "/card/D.mp4"}));
    EXPECT_TRUE(s.store->canQuickLookSelection());
    s.store->quickLookSelection();
    // B.jpg is selected but left out, as a still image is not previewable here.
    EXPECT_EQ(s.previewer->previewItems(),
              (std::vector<fs::path>{"/card/A.MOV", "/card/C.mxf", "/card/D.mp4"}));
    // The order counts: the panel has its source before the index is set and it reloads, and comes
    // to the front last.
    EXPECT_EQ(s.panel.calls, (std::vector<std::string>{"dataSource", "index 0", "reload", "front"}));
    EXPECT_EQ(s.panel.source, s.previewer.get());
    EXPECT_EQ(s.previewer->numberOfPreviewItems(), 3);
    // The index counts previewable items, not rows: item 2 is D.mp4, while row 2 is C.mxf.
    EXPECT_EQ(s.previewer->previewItem(2), "/card/D.mp4");

    // A still image alone can be opened but not previewed, so the two checks must stay separate.
    s.select({1});
    EXPECT_FALSE(s.store->canQuickLookSelection());
    EXPECT_TRUE(s.store->canOpenSelectionInDefaultApplication());

    // Identifiers of clips that are gone yield nothing to preview or open.
    s.store->setSelectedClipIDs({Uuid::random()});
    EXPECT_FALSE(s.store->canQuickLookSelection());
    EXPECT_FALSE(s.store->canOpenSelectionInDefaultApplication());
    s.panel.calls.clear();
    s.store->quickLookSelection();
    s.store->openSelection(*s.settings);
    EXPECT_TRUE(s.panel.calls.empty());
    EXPECT_TRUE(s.workspace->openedByDefault.empty());

    // Without a panel the items are still replaced.
    s.hasPanel = false;
    s.select({0});
    s.store->quickLookSelection();
    EXPECT_EQ(s.previewer->previewItems(), std::vector<fs::path>{"/card/A.MOV"});
    EXPECT_TRUE(s.panel.calls.empty());
}

TEST(ScanStoreSelection, OpenWithDefaultApplicationsReportsTheFailedFiles) {
    Session s;
    s.select({0, 1, 2});
    // No player is set, so each file goes to its default application.
    s.store->openSelection(*s.settings);
    EXPECT_EQ(s.workspace->openedByDefault.size(), 3u);
    EXPECT_TRUE(s.store->errors().empty());
    EXPECT_EQ(s.store->progressText(), "Idle");

    // Two refusals make one error entry with the paths joined in list order; B.jpg, which opened,
    // is not named.
    s.workspace->refusedByDefault = {"/card/A.MOV", "/card/C.mxf"};
    s.store->openSelection(*s.settings);
    ASSERT_EQ(s.store->errors().size(), 1u);
    EXPECT_EQ(s.store->errors()[0].path, "/card/A.MOV, /card/C.mxf");
    EXPECT_EQ(s.store->errors()[0].message, "No compatible application found.");
    EXPECT_EQ(s.store->progressText(), "Open failed");
}

TEST(ScanStoreSelection, OpenWithPlayerReportsEverySelectedFile) {
    Session s;
    // With a player set, the whole selection goes out in a single call, again in list order
    // although row 2 is named first.
    s.settings->setPlayerAppPath(QString("/usr/bin/true"));
    s.select({2, 0});
    s.workspace->playerError = QString("The player refused");
    s.store->openSelection(*s.settings);
    ASSERT_EQ(s.workspace->openedWithPlayer.size(), 1u);
    EXPECT_EQ(s.workspace->openedWithPlayer[0].first, (QStringList{"/card/A.MOV", "/card/C.mxf"}));
    EXPECT_TRUE(s.workspace->openedByDefault.empty());
    // The player answers once for all files, so the error names the whole selection.
    ASSERT_TRUE(kbtest::waitUntil([&] { return !s.store->errors().empty(); }));
    EXPECT_EQ(s.store->errors()[0].path, "/card/A.MOV, /card/C.mxf");
    EXPECT_EQ(s.store->errors()[0].message, "The player refused");
    EXPECT_EQ(s.store->progressText(), "Open failed");

    // An answer that arrives after the store is gone is dropped.
    s.store->openSelection(*s.settings);
    // The store goes away with an answer outstanding, and the next line lets it arrive. There is
    // no expectation to check; the test passes if nothing touches the destroyed store.
    s.store.reset();
    QCoreApplication::processEvents();
}

TEST(ScanStoreSelection, InspectorFollowsTheSelection) {
    Session s;
    const Uuid a = s.clips[0].id, b = s.clips[1].id, c = s.clips[2].id;

    s.select({0, 1});
    s.store->updateInspectionFromSelection(); // hidden: nothing changes
    EXPECT_FALSE(s.store->inspectedClipID());

    // Showing a clip's details also makes the inspector visible and narrows the selection of two
    // to that clip.
    s.store->showDetails(b);
    EXPECT_EQ(s.store->inspectedClipID(), b);
    EXPECT_TRUE(s.store->isInspectorVisible());
    EXPECT_EQ(s.store->selectedClipIDs(), std::set<Uuid>{b});
    EXPECT_EQ(s.store->inspectedClip()->path, "/card/B.jpg");

    // The inspected clip is still selected, so it stays.
    s.store->setSelectedClipIDs({b, c});
    s.store->updateInspectionFromSelection();
    EXPECT_EQ(s.store->inspectedClipID(), b);
    s.store->setSelectedClipIDs({a, c});
    s.store->updateInspectionFromSelection();
    ASSERT_TRUE(s.store->inspectedClipID());
    // The inspected clip left the selection and another takes over. Identifiers are not tied to
    // list order, so either one is accepted.
    EXPECT_TRUE(*s.store->inspectedClipID() == a || *s.store->inspectedClipID() == c);
    s.store->setSelectedClipIDs({});
    s.store->updateInspectionFromSelection();
    EXPECT_FALSE(s.store->inspectedClipID());

    s.select({0, 1, 2});
    s.store->showDetailsForSelection();
    // Several selected clips are reduced to one; the test only asks that the selected and the
    // inspected clip agree.
    ASSERT_EQ(s.store->selectedClipIDs().size(), 1u);
    EXPECT_EQ(s.store->inspectedClipID(), *s.store->selectedClipIDs().begin());

    const Uuid gone = Uuid::random();
    s.store->setInspectorVisible(false);
    s.store->setSelectedClipIDs({gone});
    s.store->showDetailsForSelection();
    EXPECT_TRUE(s.store->isInspectorVisible());
    // An identifier without a clip is still taken as inspected, so a set identifier does not
    // promise a record: inspectedClip() is null here.
    EXPECT_EQ(s.store->inspectedClipID(), gone);
    EXPECT_EQ(s.store->inspectedClip(), nullptr);
}

TEST(ScanStoreSelection, Totals) {
    Session s;
    std::vector<ClipMetadata> clips = s.clips;
    clips[0].durationSeconds = 1.5;
    clips[2].durationSeconds = 2.0;
    // The sizes add up to 9'000'000'000, beyond 32 bits, so the sum must be kept in 64. Clips
    // without a size or duration add nothing.
    clips[0].fileSizeBytes = 4'000'000'000;
    clips[1].fileSizeBytes = 5'000'000'000;
    clips[0].warnings = {"a", "b"};
    clips[3].colorInfo.colorWarnings = {"c"};
    s.store->clipModel()->setClips(clips);
    EXPECT_DOUBLE_EQ(s.store->totalDurationSeconds(), 3.5);
    EXPECT_EQ(s.store->totalSizeBytes(), 9'000'000'000);
    // Both lists count: two warnings on row 0 and one color warning on row 3.
    EXPECT_EQ(s.store->clipWarningCount(), 3);
    EXPECT_EQ(s.store->clipNoteCount(), 3);
}
