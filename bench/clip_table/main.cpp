// The clip table's responsiveness with 10,000 clips, on an offscreen window: display data of every
// visible cell, 10,000 single-row updates with the table shown (in frames of 100 updates and one
// repaint), and select-all through the scan store, each next to a QTableView over a
// QStandardItemModel holding the same texts. Prints the worst frame against the 16 ms budget.
// Checks: no model reset during the updates, the updated cells read back, select-all selects every
// clip in the store. Run by hand: bench_clip_table [clips] [runs]
#include "Stores/ClipTableModel.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Support/SettingsBackend.h"
#include "Views/ClipTableView.h"

#include "support/BenchReport.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kbbench::bestSeconds;
using kbbench::Clock;
using kbbench::secondsSince;

// In seconds, like the measured times it is compared with.
constexpr double frameBudget = 0.016;
constexpr int updatesPerFrame = 100;

// Writes a small real file at the clip's path, so the folder must exist beforehand: ofstream does
// not create directories, and a failed open would pass silently here. The stated file size is made
// up and has nothing to do with the four bytes written.
kb::ClipMetadata makeClip(int index, const fs::path& folder) {
    kb::ClipMetadata clip;
    clip.id = kb::Uuid::random();
    clip.fileName = "A001C" + std::to_string(index) + "_240101_R1AB.MXF";
    clip.path = (folder / clip.fileName).string();
    std::ofstream(clip.path) << "clip";
    clip.reelName = "A001";
    // Size and duration vary with the index so that neighbouring rows show different texts; clip
    // 61, for example, lasts 13.5 seconds.
    clip.fileSizeBytes = 1'234'567'890 + index;
    clip.durationSeconds = 12.5 + index % 60;
    clip.width = 3840;
    clip.height = 2160;
    clip.frameRate = 23.976;
    clip.codec = "XAVC Intra";
    clip.colorInfo = kb::colorInfo(kb::ColorProfilePreset::sonySLog3SGamut3Cine);
    clip.timecode = "01:00:00:00";
    kb::AudioTrackMetadata track;
    track.id = kb::Uuid::random();
    track.trackIndex = 1;
    track.channelCount = 2;
    track.sampleRate = 48000;
    clip.audioTracks = {track, track};
    clip.status = kb::ClipStatus::readable;
    return clip;
}

// The rows the viewport shows now.
std::pair<int, int> visibleRows(const QTableView& view) {
    // rowAt gives -1 where there is no row, which becomes row 0 here.
    const int first = std::max(0, view.rowAt(0));
    // The lowest pixel of the viewport is height - 1. If the rows end above it, rowAt gives -1 and
    // the model's last row is taken. An empty model then yields 0 and -1, which makes a loop from
    // first to last run zero times.
    int last = view.rowAt(view.viewport()->height() - 1);
    if (last < 0)
        last = view.model()->rowCount() - 1;
    return {first, last};
}

// Covers all columns of the visible rows, including those scrolled out sideways. The summed text
// length gives the caller proof that something was read.
std::size_t readVisibleCells(const QTableView& view) {
    const auto [first, last] = visibleRows(view);
    std::size_t chars = 0;
    const QAbstractItemModel* model = view.model();
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            chars += model->data(model->index(row, column)).toString().size();
    return chars;
}

// Times in seconds. The entries of each are in frame order until percentile95() is called.
struct FrameTimes {
    double total = 0;
    double worst = 0;
    std::vector<double> each;
    // Sorts the samples in place, so the frame order is lost afterwards. The index is size * 95 /
    // 100 in whole numbers: 100 frames give index 95, the fifth-largest time, and 20 frames give
    // index 19, the largest. Without samples the result is 0.
    double percentile95() {
        std::sort(each.begin(), each.end());
        return each.empty() ? 0 : each[std::min(each.size() - 1, each.size() * 95 / 100)];
    }
};

// `count` updates, a repaint after every `updatesPerFrame` of them.
template <class Update> FrameTimes updateInFrames(QTableView& view, int count, Update update) {
    FrameTimes times;
    // The last frame may be shorter: 250 updates make frames of 100, 100 and 50. The inner bound
    // is what keeps update() from being called with an index past count.
    for (int start = 0; start < count; start += updatesPerFrame) {
        const auto frame = Clock::now();
        for (int i = start; i < std::min(count, start + updatesPerFrame); ++i)
            update(i);
        // Events queued by the updates are handled inside the timed frame, so work the view has
        // put off is charged to it. repaint() then paints at once, where update() would merely
        // schedule it.
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        const double seconds = secondsSince(frame);
        times.total += seconds;
        times.worst = std::max(times.worst, seconds);
        times.each.push_back(seconds);
    }
    return times;
}

// Takes seconds. The budget verdict applies to our table alone; the peer's time serves the
// comparison line.
void reportFrame(const char* what, double ours, double peer) {
    kbbench::reportTime(what, "ours", ours, "QStandardItemModel", peer, "ms");
    std::printf("  %s: worst frame %.2f ms, %s the 16 ms budget\n", what, ours * 1e3,
                ours <= frameBudget ? "within" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The process id keeps runs that overlap in time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("bench_clip_table." + std::to_string(::getpid()));
    fs::create_directories(scratch / "card");
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    // The two environment variables have to be set before this line, because Qt chooses its
    // platform plugin while the application object is built. The platform is set without
    // overwriting, so a value from the caller wins; the cache folder is always redirected into the
    // scratch folder.
    QApplication app(argc, argv);
    // At least 100 clips, which fills one whole update frame and guarantees that row 5, read by
    // the check below, exists.
    const int clipCount = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bool ok = true;

    kb::SettingsStoreEnvironment settingsEnv;
    settingsEnv.defaults = std::make_shared<kb::MemorySettingsBackend>();
    settingsEnv.pruneCaches = [](std::int64_t) {};
    kb::SettingsStore settings(std::move(settingsEnv));
    kb::ScanStoreEnvironment env;
    env.runInBackground = [](std::function<void()>) {}; // stills are asked for, never made
    kb::ScanStore store(std::move(env));
    std::vector<kb::ClipMetadata> clips;
    // The vector stays in use after the model is filled: it supplies the peer's texts and the ids
    // by which the updates address their clips.
    for (int i = 0; i < clipCount; ++i)
        clips.push_back(makeClip(i, scratch / "card"));
    store.clipModel()->setClips(clips);

    // The peer's cells are filled from the same cellText() our model offers, so both tables hold
    // equal texts. setItem() hands each new item over to the model, which deletes it.
    QStandardItemModel plain(clipCount, kb::ClipTableModel::columnCount_);
    for (int row = 0; row < clipCount; ++row)
        for (int column = 0; column < kb::ClipTableModel::columnCount_; ++column)
            plain.setItem(row, column,
                          new QStandardItem(kb::ClipTableModel::cellText(clips[std::size_t(row)], column)));

    // Declared after the store and settings it refers to, and so destroyed before them. The same
    // holds for the peer view and its model.
    kb::ClipTableView ours(store, settings);
    QTableView peer;
    peer.setModel(&plain);
    peer.setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row height decides how many rows are visible and so how much is read and painted: at 46
    // pixels a 900-pixel window has room for fewer than 20 rows.
    peer.verticalHeader()->setDefaultSectionSize(46);
    for (QTableView* view : {static_cast<QTableView*>(&ours), &peer}) {
        view->resize(1400, 900);
        view->show();
    }
    // Lets the show and layout events finish first, so they are not charged to the first
    // measurement.
    QCoreApplication::processEvents();

    // Display data of every visible cell, and one full repaint.
    std::size_t chars = 0;
    // One pass over the visible cells is short, so it gets 20 times the runs, 100 by default.
    // chars keeps the count of the last pass for the check below.
    const double oursCells = bestSeconds(runs * 20, [&] { chars = readVisibleCells(ours); });
    const double peerCells = bestSeconds(runs * 20, [&] { readVisibleCells(peer); });
    kbbench::reportTime("data() of the visible cells", "ours", oursCells, "QStandardItemModel", peerCells,
                        "us");
    const double oursPaint = bestSeconds(runs, [&] { ours.viewport()->repaint(); });
    const double peerPaint = bestSeconds(runs, [&] { peer.viewport()->repaint(); });
    reportFrame("repaint of the shown table", oursPaint, peerPaint);
    if (chars == 0 ||
        ours.model()->index(5, kb::ClipTableModel::codecColumn).data().toString() != "XAVC Intra") {
        std::fprintf(stderr, "check failed: the table does not show the clips\n");
        ok = false;
    }

    // Single-row updates while the table is shown.
    int resets = 0;
    // Connected after the clips were set, so that initial fill is not counted as a reset.
    QObject::connect(store.clipModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Our side goes through the store by clip id, so the time includes the store's own work on the
    // way to the table. The peer below changes its item directly by row.
    FrameTimes oursUpdates = updateInFrames(ours, clipCount, [&](int i) {
        store.updateClip(clips[std::size_t(i)].id,
                         [i](kb::ClipMetadata& clip) { clip.codec = "ProRes #" + std::to_string(i); });
    });
    FrameTimes peerUpdates = updateInFrames(peer, clipCount, [&](int i) {
        plain.item(i, kb::ClipTableModel::codecColumn)
            ->setText(QStringLiteral("ProRes #") + QString::number(i));
    });
    kbbench::reportTime("10,000 single-row updates, total", "ours", oursUpdates.total, "QStandardItemModel",
                        peerUpdates.total, "ms");
    // Whole-number division rounded up, to match the frames actually run: 10,000 clips make 100
    // frames and 250 make 3.
    const double frames = (clipCount + updatesPerFrame - 1) / updatesPerFrame;
    reportFrame("frame of 100 updates and a repaint, mean", oursUpdates.total / frames,
                peerUpdates.total / frames);
    reportFrame("frame of 100 updates and a repaint, 95th percentile", oursUpdates.percentile95(),
                peerUpdates.percentile95());
    reportFrame("frame of 100 updates and a repaint, worst", oursUpdates.worst, peerUpdates.worst);
    // The last row is written last and receives a text with its own index, so reading it back
    // shows that the final update reached the model.
    const QString last =
        ours.model()->index(clipCount - 1, kb::ClipTableModel::codecColumn).data().toString();
    if (resets != 0 || last != QStringLiteral("ProRes #") + QString::number(clipCount - 1)) {
        std::fprintf(stderr, "check failed: %d model resets, last codec cell \"%s\"\n", resets,
                     qPrintable(last));
        ok = false;
    }

    // Select-all: the view's selection goes to the store, which asks for the missing stills. The
    // first run is the one that counts: after it every clip's stills are asked for already.
    double oursSelect = 0, peerSelect = 0, oursAgain = 1e300, peerAgain = 1e300;
    for (int run = 0; run < runs; ++run) {
        // Clearing and its events stay outside the timing, so both tables start from an empty
        // selection with no leftover work.
        ours.clearSelection();
        peer.clearSelection();
        QCoreApplication::processEvents();
        // Which side goes first alternates from run to run.
        const auto selectAll = [&](QTableView& view, double& first, double& again) {
            // Run 0 is stored in first; later runs keep their minimum in again, so 5 runs give one
            // first time and the best of four repeats.
            const auto start = Clock::now();
            view.selectAll();
            QCoreApplication::processEvents();
            view.viewport()->repaint();
            (run == 0 ? first : again) = std::min(run == 0 ? 1e300 : again, secondsSince(start));
        };
        // Run 0 is even, so our table goes first in the run that supplies the first-time figures.
        if (run % 2 == 0) {
            selectAll(ours, oursSelect, oursAgain);
            selectAll(peer, peerSelect, peerAgain);
        } else {
            selectAll(peer, peerSelect, peerAgain);
            selectAll(ours, oursSelect, oursAgain);
        }
        // Checked after both sides are timed. The events processed within selectAll have given the
        // view its chance to pass the selection on to the store.
        if (store.selectedClipIDs().size() != std::size_t(clipCount)) {
            std::fprintf(stderr, "check failed: %zu of %d clips selected in the store\n",
                         store.selectedClipIDs().size(), clipCount);
            ok = false;
        }
    }
    reportFrame("select-all and a repaint, first", oursSelect, peerSelect);
    // The stills of a large selection are asked for a batch per turn after the select-all frame.
    double worstStillTurn = 0;
    int stillTurns = 0;
    // Each pass is one turn of the event loop and is timed on its own, since a single long turn is
    // what a user would notice. The loop ends when the view reports that it has nothing left to
    // ask for.
    while (ours.isAskingForStills()) {
        const auto turn = Clock::now();
        QCoreApplication::processEvents();
        worstStillTurn = std::max(worstStillTurn, secondsSince(turn));
        ++stillTurns;
    }
    std::printf("  stills asked for in %d later turns, the longest %.2f ms, %s the 16 ms budget\n",
                stillTurns, worstStillTurn * 1e3, worstStillTurn <= frameBudget ? "within" : "OVER");
    // With a single run the repeat times still hold their 1e300 starting value, so there is
    // nothing to print.
    if (runs > 1)
        reportFrame("select-all and a repaint, again", oursAgain, peerAgain);

    // The overload with an error code does not throw for a failed removal, so leftover files
    // cannot change the exit code.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return ok ? 0 : 1;
}
