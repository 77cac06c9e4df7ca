// After a deep scan with the real tools, the clip table's TC column and the inspector show the
// same start timecode: the resolved one (from the movie's timecode track), not the container's
// first reading.
#include "ViewTestSupport.h"

#include "App/KestrelbayApp.h"
#include "Fixtures.h"
#include "Stores/ClipTableModel.h"
#include "Stores/ScanStore.h"
#include "TempDir.h"
#include "Views/ClipInspectorView.h"
#include "Views/ClipTableView.h"
#include "Views/InspectorField.h"
#include "Views/InspectorSection.h"
#include "Views/MainWindow.h"
#include "Views/RefreshCoalescer.h"

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Takes the first field whose label matches inside a section whose title matches; findChildren()
// also searches nested widgets. When nothing matches it returns a text naming the section and
// label, not an empty string, so the failed comparison says which field was absent.
QString inspectorValue(const ClipInspectorView* inspector, const QString& section, const QString& label) {
    for (const InspectorSection* shown : inspector->sections())
        if (shown->title() == section)
            for (const InspectorField* field : shown->findChildren<InspectorField*>())
                if (field->label() == label)
                    return field->value();
    return QStringLiteral("(no %1 / %2 field)").arg(section, label);
}

} // namespace

TEST(DeepScanTimecode, TableAndInspectorShowTheResolvedStart) {
    // GTEST_SKIP() returns from the test, so one absent tool ends it before any folder, clip or
    // window is made.
    for (const char* tool : {"ffmpeg", "ffprobe", "mediainfo", "exiftool"})
        if (!kbtest::haveTool(tool))
            GTEST_SKIP() << tool << " not installed";
    kbtest::prepareViews();
    RefreshCoalescer::setDefaultInterval(0);
    // Declared before the app and so destroyed after it: the card, settings file, cache and data
    // folders all lie inside.
    kbtest::TempDir dir;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const fs::path card = dir / "Card";
    fs::create_directories(card);
    kbtest::makeClip(card / "A001C003.mov",
                     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-timecode", "01:00:00:00"}, 1.0, "320x180",
                     25, false);

    KestrelbayAppEnvironment env;
    // Settings go to a file in the temporary folder, updater settings stay in memory and both
    // pruning hooks do nothing, so the run leaves the user's own settings alone.
    env.settings.defaults =
        std::make_shared<QSettingsBackend>(QString::fromStdString((dir / "settings.cbor").string()));
    env.settings.pruneCaches = [](std::int64_t) {};
    env.updaterSettings = std::make_shared<MemorySettingsBackend>();
    env.startUpdater = false;
    env.pruneCaches = [] {};
    KestrelbayApp app(std::move(env));
    // Set before useSourceFolder(), which is handed these settings when it starts the scan.
    app.settings().setScanDepth(ScanDepth::deep);
    MainWindow* window = app.newWindow();
    ScanStore& store = app.scanStore();
    store.useSourceFolder(card, app.settings());
    // Waits for previews as well as the scan; on a timeout the progress text shows where it
    // stopped.
    ASSERT_TRUE(kbtest::settleUntil([&] { return store.hasCompletedScan() && !store.isGeneratingPreviews(); },
                                    240'000))
        << store.progressText().toStdString();
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(store.clips().size(), 1u);
    store.showDetails(store.clips().front().id);
    kbtest::settle(10);

    auto* table = kbtest::find<ClipTableView>(window, QStringLiteral("clipTable"));
    auto* inspector = kbtest::find<ClipInspectorView>(window, QStringLiteral("clipInspector"));
    ASSERT_TRUE(table && inspector);
    // With a single clip listed, row 0 is the clip shown in the inspector.
    const QString inTable =
        table->model()->index(0, ClipTableModel::timecodeColumn).data(Qt::DisplayRole).toString();
    EXPECT_EQ(inspectorValue(inspector, QStringLiteral("Timecode"), QStringLiteral("Start")).toStdString(),
              "01:00:00:00");
    EXPECT_EQ(inTable.toStdString(), "01:00:00:00");
    kbtest::saveScreenshot(window, QStringLiteral("deep-scan-timecode"));
}
