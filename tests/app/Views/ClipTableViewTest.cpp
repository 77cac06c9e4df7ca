// The clip table: cell texts drawn whole in every font, the selection shared with the scan store,
// the keys of a file list, row updates without resets, double-click, the space bar and the context
// menu.
#include "ClipViewFixtures.h"

#include "Stores/ClipTableModel.h"
#include "Views/ClipCellDelegate.h"
#include "Views/ClipTableView.h"
#include "Views/MainWindow.h"
#include "Views/SidebarClipRow.h"
#include "Views/ThumbnailCache.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace kb;
using kbtest::clipAt;
using kbtest::ClipSession;

namespace {

struct Table : ClipSession {
    std::unique_ptr<ClipTableView> view;
    std::vector<ClipMetadata> clips;

    explicit Table(int count = 4) {
        clips = listClips(count);
        view = std::make_unique<ClipTableView>(*store, *settings);
        view->resize(1200, 400);
        view->show();
        kbtest::settle();
    }
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
    // Selects one row as a click would (QTest's modifier state from an earlier test cannot leak in).
    void pick(int row) {
        view->selectionModel()->setCurrentIndex(
            view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::set<int> selectedRows() const {
        std::set<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    }
    // A double click as a window system delivers it: press, release, double-click, release.
    void doubleClick(QPoint at) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        doubleClickEvent(view->viewport(), at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    }
    // The double-click event alone, as the table gets it for a click that hit no row.
    static void doubleClickEvent(QWidget* target, QPoint at) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dbl);
    }
    QPoint centreOf(int row) const {
        return view->visualRect(view->model()->index(row, ClipTableModel::reelColumn)).center();
    }
};

AudioTrackMetadata track(int index, int channels) {
    AudioTrackMetadata track;
    track.id = Uuid::random();
    track.trackIndex = index;
    track.channelCount = channels;
    return track;
}

QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : kbtest::shownTitle(action));
    return texts;
}

// Every action of the menu and its submenus, depth first.
void collectActions(const QMenu& menu, QList<QAction*>& into) {
    for (QAction* action : menu.actions()) {
        if (action->menu())
            collectActions(*action->menu(), into);
        else if (!action->isSeparator())
            into << action;
    }
}

} // namespace

TEST(ClipTableView, ShowsTenColumnsOfTechnicalFacts) {
    ClipSession s;
    ClipMetadata full = clipAt("/card/A001.MOV");
    full.reelName = "A001";
    full.fileSizeBytes = 1'500'000'000;
    full.durationSeconds = 3725;
    full.width = 3840;
    full.height = 2160;
    full.frameRate = 23.976;
    full.codec = "ProRes 422 HQ";
    full.colorInfo.cameraGamut = "S-Gamut3.Cine";
    full.colorInfo.cameraGamma = "S-Log3";
    full.timecode = "01:00:00:00";
    full.audioTracks = {track(1, 2), track(2, 1)};
    ClipMetadata sparse = clipAt("/card/B002.MOV");
    sparse.width = 1920; // no height: the resolution is unknown
    sparse.durationSeconds = 59.6;
    sparse.frameRate = 29.97;
    sparse.audioChannels = 2;
    ClipMetadata empty = clipAt("/card/C003.MOV");
    empty.frameRate = 59.94;
    s.list({full, sparse, empty});
    ClipTableView view(*s.store, *s.settings);

    QStringList titles;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        titles << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Clip", "Reel", "Size", "Duration", "Resolution", "FPS", "Codec", "Color",
                                   "TC", "Audio"}));

    const auto row = [&](int r) {
        QStringList cells;
        for (int column = 1; column < ClipTableModel::columnCount_; ++column)
            cells << view.model()->index(r, column).data().toString();
        return cells;
    };
    EXPECT_EQ(row(0), (QStringList{"A001", "1.5 GB", "1:02:05", "3840 x 2160", "24 fps", "ProRes 422 HQ",
                                   "S-Gamut3.Cine / S-Log3", "01:00:00:00", "2 ch; 1 ch"}));
    EXPECT_EQ(row(1), (QStringList{"", "0 KB", "01:00", "Unknown", "30 fps", "Unknown", "Unknown", "Unknown",
                                   "2 ch"}));
    EXPECT_EQ(row(2).mid(4, 1), QStringList{"59.9 fps"});
    EXPECT_EQ(row(2).last(), QStringLiteral("Unknown"));
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 46);
}

TEST(ClipTableView, ClipCellCutsTheNameAtItsEndAndThePathInTheMiddle) {
    const QFont font = ui::font(ui::TextStyle::body), caption = ui::font(ui::TextStyle::caption);
    const auto [name, path] = ClipCellDelegate::elidedTexts(
        QStringLiteral("A001C003_240101_R1AB_LONG_NAME.MXF"),
        QStringLiteral("/Volumes/A001_CARD/PRIVATE/XDROOT/Clip/A001C003_240101_R1AB.MXF"), 120, font,
        caption);
    EXPECT_TRUE(name.startsWith(QStringLiteral("A001C")) && name.endsWith(QChar(0x2026)))
        << name.toStdString();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/Vol")) && path.endsWith(QStringLiteral(".MXF")))
        << path.toStdString();
    EXPECT_TRUE(path.contains(QChar(0x2026)));
}

// The path under a clip's name is dimmed, yet reads on every row's background: a plain row, a
// striped one and the selection fill, in light and dark palettes.
TEST(ClipTableView, ClipCellPathReadsOnEveryRowsBackground) {
    for (const auto& [name, palette] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const kbtest::WithPalette scoped(palette);
        Table t(3);
        t.pick(0);
        const QImage shot = t.view->viewport()->grab().toImage();
        for (const int row : {0, 1, 2}) {
            SCOPED_TRACE(row == 0 ? "selected" : row == 1 ? "striped" : "plain");
            const QRect cell = t.view->visualRect(t.view->model()->index(row, ClipTableModel::clipColumn));
            const int textLeft =
                cell.left() + 4 + ClipCellDelegate::thumbnailSize.width() + 1 + ClipCellDelegate::spacing;
            // Between the thumbnail and the texts only the row's background shows.
            const QColor background =
                shot.pixelColor(textLeft - ClipCellDelegate::spacing / 2, cell.center().y());
            // The name sits above the cell's middle and the path below it.
            const QRect pathLine(QPoint(textLeft, cell.center().y() + 2),
                                 QPoint(cell.right() - 4, cell.bottom() - 2));
            // A small caption's glyphs are anti-aliased: their cores fall a hair short of the pen.
            EXPECT_GE(kbtest::strongestContrast(shot, pathLine, background), ui::textContrast - 0.1)
                << "on " << background.name().toStdString();
            if (row != 0)
                continue;
            // On the selection the path keeps the name's shade, lighter or darker than the fill.
            const auto lighterText = [&](const QRect& area) {
                return kbtest::strongestPixel(shot, area, background).lightness() > background.lightness();
            };
            const QRect nameLine(QPoint(textLeft, cell.top() + 2),
                                 QPoint(cell.right() - 4, cell.center().y() - 2));
            EXPECT_EQ(lighterText(pathLine), lighterText(nameLine));
        }
    }
}

// The name's and the path's lines are each as tall as their font draws them, and a path of
// underscores is drawn whole (a line a pixel short once lost the underscores' row: "A001 C001.MOV"),
// in every font and size.
TEST(ClipTableView, ClipCellDrawsItsLinesWholeInEveryFontAndSize) {
    ClipSession s;
    ClipMetadata clip = clipAt("/card/A.MOV");
    clip.fileName.clear(); // the path alone, so that all the ink is its own
    clip.path = "____________";
    s.list({clip});
    ClipTableView view(*s.store, *s.settings);
    const QFont application = QApplication::font();
    const QColor base = view.palette().color(QPalette::Base);
    for (const QFont& font : kbtest::everyFontAndSize()) {
        SCOPED_TRACE(kbtest::fontName(font));
        QApplication::setFont(font); // the path's caption style follows the application font
        const QFont pathFont = ui::font(ui::TextStyle::caption);
        const int height = ClipCellDelegate::rowHeightFor(font);
        const auto [name, path] = ClipCellDelegate::textLines(QRect(0, 0, 400, height), font, pathFont);
        EXPECT_GE(name.height(), QFontMetricsF(font).height());
        EXPECT_GE(path.height(), QFontMetricsF(pathFont).height());
        EXPECT_GE(path.top(), name.bottom() + 1);
        EXPECT_GE(name.top(), 0);
        EXPECT_LT(path.bottom(), height);

        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(0, 0, 400, height);
        option.font = font;
        option.widget = &view;
        QImage cell(option.rect.size(), QImage::Format_RGB32);
        cell.fill(base);
        QPainter painter(&cell);
        view.itemDelegate()->paint(&painter, option, view.model()->index(0, ClipTableModel::clipColumn));
        painter.end();
        const int textLeft = 4 + ClipCellDelegate::thumbnailSize.width() + 1 + ClipCellDelegate::spacing;
        const QColor pen = ui::color(ui::ColorRole::secondary, option.palette);
        const double whole = kbtest::wholeInk(QString::fromStdString(clip.path), pathFont, pen, base);
        EXPECT_GT(kbtest::inkOf(cell, QRect(textLeft, 0, 400, height), base), 0.9 * whole);
    }
    QApplication::setFont(application);
}

TEST(ClipTableView, SelectionIsTheStoresInBothDirections) {
    Table t;
    t.pick(1);
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, t.centreOf(3));
    EXPECT_EQ(t.store->selectedClipIDs(), (std::set<Uuid>{t.clips[1].id, t.clips[2].id, t.clips[3].id}));

    t.select(t.clips, {0, 2});
    EXPECT_EQ(t.selectedRows(), (std::set<int>{0, 2}));
    t.store->setSelectedClipIDs({});
    EXPECT_TRUE(t.selectedRows().empty());

    t.view->selectAll();
    EXPECT_EQ(t.store->selectedClipIDs().size(), 4u);
}

// The keys of a file list, from every way the table can stand: the cursor follows a selection made
// elsewhere (a clip picked in the sidebar), the first up or down key with nothing selected selects the
// row the cursor stands on (the first row on entering the table), and Home and End, with or without
// Ctrl, select the first and the last clip, seen, without moving the table sideways.
TEST(ClipTableView, KeysMoveTheSelectionAsInAFileList) {
    Table t(30);
    t.view->resize(560, 300); // narrower than its columns and shorter than its rows
    const int last = 29;
    struct Case {
        const char* name;
        int clicked;              // the row clicked in the table first; -1: none
        std::vector<int> outside; // then the store's selection, made elsewhere; empty: as it is
        bool clearedOutside;      // then the store's selection emptied elsewhere
        int key;
        Qt::KeyboardModifiers modifiers;
        std::set<int> selected;
    };
    const Case cases[] = {
        {"down after a pick elsewhere", 1, {20}, false, Qt::Key_Down, Qt::NoModifier, {21}},
        {"up after a pick elsewhere", 1, {20}, false, Qt::Key_Up, Qt::NoModifier, {19}},
        {"shift+down after a pick elsewhere", 1, {20}, false, Qt::Key_Down, Qt::ShiftModifier, {20, 21}},
        {"down after several picked elsewhere", 25, {4, 9}, false, Qt::Key_Down, Qt::NoModifier, {5}},
        {"down with the cursor on one of several", 9, {4, 9}, false, Qt::Key_Down, Qt::NoModifier, {10}},
        {"down on entering with nothing selected", -1, {}, false, Qt::Key_Down, Qt::NoModifier, {0}},
        {"up on entering with nothing selected", -1, {}, false, Qt::Key_Up, Qt::NoModifier, {0}},
        {"page down on entering with nothing selected", -1, {}, false, Qt::Key_PageDown, Qt::NoModifier, {0}},
        {"down after the selection was emptied elsewhere", 7, {}, true, Qt::Key_Down, Qt::NoModifier, {7}},
        {"down after a click", 7, {}, false, Qt::Key_Down, Qt::NoModifier, {8}},
        {"home", 12, {}, false, Qt::Key_Home, Qt::NoModifier, {0}},
        {"end", 12, {}, false, Qt::Key_End, Qt::NoModifier, {last}},
        {"ctrl+home", 12, {}, false, Qt::Key_Home, Qt::ControlModifier, {0}},
        {"ctrl+end", 12, {}, false, Qt::Key_End, Qt::ControlModifier, {last}},
        {"end on entering with nothing selected", -1, {}, false, Qt::Key_End, Qt::NoModifier, {last}},
        {"end after a pick elsewhere", 1, {20}, false, Qt::Key_End, Qt::NoModifier, {last}},
        {"shift+home", 3, {}, false, Qt::Key_Home, Qt::ShiftModifier, {0, 1, 2, 3}},
        {"ctrl+shift+end",
         26,
         {},
         false,
         Qt::Key_End,
         Qt::ControlModifier | Qt::ShiftModifier,
         {26, 27, 28, last}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.view->selectionModel()->clear(); // no selection and no cursor, as after a new scan
        t.view->horizontalScrollBar()->setValue(0);
        t.view->scrollToTop();
        if (c.clicked >= 0) {
            const QModelIndex at = t.view->model()->index(c.clicked, ClipTableModel::reelColumn);
            t.view->scrollTo(at);
            QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              t.view->visualRect(at).center());
        }
        if (!c.outside.empty()) {
            std::set<Uuid> picked;
            for (int row : c.outside)
                picked.insert(t.clips[std::size_t(row)].id);
            t.store->setSelectedClipIDs(picked);
        }
        if (c.clearedOutside)
            t.store->setSelectedClipIDs({});
        // Tab into the table: on a first entry the view puts its cursor on the first row.
        QFocusEvent entering(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(t.view.get(), &entering);
        const int sideways = t.view->horizontalScrollBar()->maximum() / 2;
        ASSERT_GT(sideways, 0);
        t.view->horizontalScrollBar()->setValue(sideways);
        QTest::keyClick(t.view.get(), Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(t.selectedRows(), c.selected);
        std::set<Uuid> ids;
        for (int row : c.selected)
            ids.insert(t.clips[std::size_t(row)].id);
        EXPECT_EQ(t.store->selectedClipIDs(), ids);
        // The cursor is where the key went, on the screen, and the table has not moved sideways.
        const QModelIndex current = t.view->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_TRUE(c.selected.contains(current.row())) << current.row();
        const QRect row = t.view->visualRect(current);
        EXPECT_GE(row.top(), 0);
        EXPECT_LE(row.bottom(), t.view->viewport()->height());
        EXPECT_EQ(t.view->horizontalScrollBar()->value(), sideways);
    }
}

// Through the main window: a clip pressed in the sidebar, then Tab into the table and Down selects the
// clip after it.
TEST(ClipTableView, DownAfterASidebarPickSelectsTheNextClip) {
    ClipSession s;
    s.acceptSource();
    const auto clips = s.listClips(6);
    kbtest::QuietUpdater updater;
    MainWindow window(*s.store, *s.settings, updater, {});
    window.show();
    kbtest::settle();
    auto* table = kbtest::find<ClipTableView>(&window, QStringLiteral("clipTable"));
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(s.store->selectedClipIDs(), std::set<Uuid>{clips[0].id});

    const QList<SidebarClipRow*> rows = kbtest::shownChildren<SidebarClipRow>(&window);
    ASSERT_GE(rows.size(), 4);
    QTest::mouseClick(rows[3], Qt::LeftButton);
    kbtest::settle();
    ASSERT_EQ(s.store->selectedClipIDs(), std::set<Uuid>{clips[3].id});
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(s.store->selectedClipIDs(), std::set<Uuid>{clips[4].id});
}

TEST(ClipTableView, SelectionChangesFollowTheInspectorAndAskForMissingStills) {
    Table t;
    // Inspector hidden: the inspected clip stays, but the selected clip's stills are started.
    t.store->setInspectedClipID(t.clips[3].id);
    t.pick(1);
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[3].id);
    EXPECT_TRUE(t.store->containsRunningThumbnailTask({t.clips[1].id}));

    // Inspector shown: the inspection moves into the new selection.
    t.store->showDetails(t.clips[0].id);
    t.pick(2);
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[2].id);
}

TEST(ClipTableView, RowUpdatesChangeOneRowAndKeepTheSelection) {
    Table t;
    t.pick(2);
    QSignalSpy resets(t.view->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(t.view->model(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 3; ++i)
        t.store->updateClip(t.clips[2].id,
                            [&](ClipMetadata& clip) { clip.codec = "H.264 #" + std::to_string(i); });
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.back().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(t.cell(2, ClipTableModel::codecColumn), QStringLiteral("H.264 #2"));
    EXPECT_EQ(t.selectedRows(), std::set<int>{2});
}

TEST(ClipTableView, DoubleClickShowsTheClipOrElseTheSelectedOne) {
    Table t;
    t.doubleClick(t.centreOf(2));
    EXPECT_EQ(t.store->selectedClipIDs(), std::set<Uuid>{t.clips[2].id});
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[2].id);
    EXPECT_TRUE(t.store->isInspectorVisible());

    // Below the last row and on the header: the selected row's clip.
    t.store->setInspectorVisible(false);
    t.pick(1);
    const QPoint belowRows(30, t.view->viewport()->height() - 5);
    Table::doubleClickEvent(t.view->viewport(), belowRows);
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[1].id);
    EXPECT_TRUE(t.store->isInspectorVisible());
    t.pick(3);
    QHeaderView* header = t.view->horizontalHeader();
    Table::doubleClickEvent(header->viewport(),
                            QPoint(header->sectionPosition(1) + 10, header->height() / 2));
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[3].id);

    // Nothing selected and no row hit: nothing happens.
    t.store->setSelectedClipIDs({});
    t.store->setInspectorVisible(false);
    Table::doubleClickEvent(t.view->viewport(), belowRows);
    EXPECT_FALSE(t.store->isInspectorVisible());
}

// Return on a row does what Space does there.
TEST(ClipTableView, BareSpaceOrReturnWithASelectionPreviewsAndGoesNoFurther) {
    Table t;
    struct Case {
        const char* name;
        Qt::Key key;
        bool selected;
        Qt::KeyboardModifiers modifiers;
        bool previews;
    };
    for (const Case& c : {Case{"bare space", Qt::Key_Space, true, Qt::NoModifier, true},
                          Case{"keypad space", Qt::Key_Space, true, Qt::KeypadModifier, true},
                          Case{"shift space", Qt::Key_Space, true, Qt::ShiftModifier, false},
                          Case{"nothing selected", Qt::Key_Space, false, Qt::NoModifier, false},
                          Case{"return", Qt::Key_Return, true, Qt::NoModifier, true},
                          Case{"keypad enter", Qt::Key_Enter, true, Qt::KeypadModifier, true},
                          Case{"shift return", Qt::Key_Return, true, Qt::ShiftModifier, false},
                          Case{"return, nothing selected", Qt::Key_Return, false, Qt::NoModifier, false}}) {
        SCOPED_TRACE(c.name);
        t.store->setSelectedClipIDs({});
        if (c.selected)
            t.pick(0);
        t.previewer->preview({});
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers,
                        c.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
        QCoreApplication::sendEvent(t.view.get(), &press);
        EXPECT_EQ(!t.previewer->previewItems().empty(), c.previews);
        if (c.previews) {
            EXPECT_TRUE(press.isAccepted());
        }
    }
}

TEST(ClipTableView, ContextMenuActsOnTheSelectionAndIsDisabledWithoutOne) {
    Table t;
    std::unique_ptr<QMenu> menu(t.view->makeContextMenu());
    EXPECT_EQ(actionTexts(*menu),
              (QStringList{"Quick Look", "Open", "--", "Details", "Regenerate Preview", "--",
                           "Set Color/Gamma", "--", "Set LUT", "--", "Set Desqueeze"}));
    QList<QAction*> all;
    collectActions(*menu, all);
    EXPECT_GT(all.size(), 20);
    for (const QAction* action : all)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    for (const QAction* action : menu->actions())
        if (action->menu()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }

    t.pick(1);
    menu.reset(t.view->makeContextMenu());
    const QList<QAction*> items = menu->actions();
    for (int i : {0, 1, 3, 4})
        EXPECT_TRUE(items[i]->isEnabled()) << items[i]->text().toStdString();
    items[3]->trigger(); // Details
    EXPECT_EQ(t.store->inspectedClipID(), t.clips[1].id);
    items[1]->trigger(); // Open
    EXPECT_EQ(t.workspace->openedByDefault, std::vector<QString>{QString::fromStdString(t.clips[1].path)});
}

TEST(ClipTableView, ThumbnailsAreDecodedAtTheirCellSize) {
    ClipSession s;
    ClipMetadata clip = clipAt("/card/A.MOV");
    clip.thumbnailPath = s.still("big.jpg", Qt::white, {1920, 1080});
    clip.lutPath = s.cube("invert.CUBE");
    ThumbnailCache cache;
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    EXPECT_TRUE(cache.thumbnail(clip, {72, 40}).isNull());
    EXPECT_TRUE(cache.thumbnail(clip, {72, 40}).isNull()); // already loading: not started twice
    ASSERT_TRUE(ready.wait(5000));
    const QImage image = cache.thumbnail(clip, {72, 40});
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 72);
    EXPECT_LE(image.height(), 40);
    EXPECT_LT(qRed(image.pixel(10, 10)), 20); // through the LUT: white became black
    EXPECT_EQ(cache.loadsStarted(), 1);

    // A clip without a still gives nothing and loads nothing.
    clip.thumbnailPath.reset();
    EXPECT_TRUE(cache.thumbnail(clip, {72, 40}).isNull());
    EXPECT_EQ(cache.loadsStarted(), 1);
}

TEST(ClipTableView, ALargeSelectionAsksForItsStillsOverLaterTurns) {
    Table t(600);
    t.view->selectAll();
    EXPECT_EQ(t.store->selectedClipIDs().size(), 600u);
    EXPECT_TRUE(t.view->isAskingForStills());
    std::vector<Uuid> all, last;
    for (const auto& clip : t.clips)
        all.push_back(clip.id);
    last.push_back(t.clips.back().id);
    EXPECT_FALSE(t.store->containsRunningThumbnailTask(last));
    ASSERT_TRUE(kbtest::waitUntil([&] { return !t.view->isAskingForStills(); }));
    EXPECT_EQ(t.store->runningThumbnailTaskCount(all), 600);
}

TEST(ClipTableView, DrawsThumbnailsOnceTheyArrive) {
    Table t(3);
    t.store->updateClip(t.clips[1].id, [&](ClipMetadata& clip) {
        clip.thumbnailPath = t.still("thumb.jpg", QColor(200, 40, 40), {1920, 1080});
    });
    QSignalSpy ready(&t.view->thumbnails(), &ThumbnailCache::thumbnailReady);
    t.view->viewport()->repaint();
    ASSERT_TRUE(ready.wait(5000));
    const QImage shot = t.view->viewport()->grab().toImage();
    const QRect cell = t.view->visualRect(t.view->model()->index(1, ClipTableModel::clipColumn));
    const QColor inThumbnail = shot.pixelColor(cell.left() + 4 + 36, cell.center().y());
    EXPECT_GT(inThumbnail.red(), 150) << inThumbnail.name().toStdString();
    EXPECT_LT(inThumbnail.green(), 100);
    kbtest::saveScreenshot(t.view.get(), QStringLiteral("clip-table"));
}

// The Clip column keeps its width where the table has room and narrows with a narrow table (the
// inspector beside it, a small window), so that the clips' names stay whole in view and the other
// columns lie beyond it; it widens again with the table, and a width the user gave it by hand stays.
TEST(ClipTableView, TheClipColumnNarrowsWithTheTableAndKeepsAWidthGivenByHand) {
    Table t(3);
    const int ideal = t.view->clipColumnIdealWidth(), least = t.view->clipColumnLeastWidth();
    ASSERT_LT(least, ideal);
    const auto clipWidth = [&] { return t.view->columnWidth(ClipTableModel::clipColumn); };
    const int chrome = t.view->width() - t.view->viewport()->width();
    const struct {
        int viewport;
        int expected;
    } widths[] = {{ideal + 300, ideal},
                  {ideal - 40, ideal - 40},
                  {least + 5, least + 5},
                  {least - 30, least},
                  {ideal + 1, ideal}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.viewport);
        t.view->resize(w.viewport + chrome, 300);
        kbtest::settle();
        EXPECT_EQ(clipWidth(), w.expected);
        if (w.viewport >= least) {
            EXPECT_EQ(t.view->horizontalHeader()->sectionViewportPosition(ClipTableModel::clipColumn), 0);
            EXPECT_LE(clipWidth(), t.view->viewport()->width());
        }
    }
    EXPECT_GE(t.view->minimumSizeHint().width(), least + chrome - 1);

    t.view->horizontalHeader()->resizeSection(ClipTableModel::clipColumn, least + 20); // by hand
    t.view->resize(ideal + 400, 300);
    kbtest::settle();
    EXPECT_EQ(clipWidth(), least + 20);
}

// The cursor's row, whole in view, stays in view as the table grows shorter (a pane beside it taking
// the room of the lines above it), without the table moving sideways; a cursor scrolled out of view
// by the user is left where it is.
TEST(ClipTableView, TheCursorsRowStaysInViewAsTheTableGrowsShorter) {
    Table t(12);
    t.view->resize(600, 400); // narrower than its columns: a sideways scroll bar below the rows
    kbtest::settle();
    const int row = ClipCellDelegate::rowHeightFor(t.view->font());
    const int chrome = t.view->height() - t.view->viewport()->height();
    const auto rowInView = [&](int at) {
        const int top = t.view->rowViewportPosition(at);
        return top >= 0 && top + t.view->rowHeight(at) <= t.view->viewport()->height();
    };
    const struct {
        const char* name;
        int cursor;
        int scrolledTo; // the top row before the table shrinks
        bool keptInView;
    } cases[] = {{"the last row shown", 5, 0, true},
                 {"a row in the middle", 3, 2, true},
                 {"a row scrolled out of view", 0, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.view->resize(600, chrome + 6 * row);
        kbtest::settle();
        t.pick(c.cursor);
        t.view->verticalScrollBar()->setValue(c.scrolledTo);
        t.view->horizontalScrollBar()->setValue(40);
        kbtest::settle();
        ASSERT_EQ(rowInView(c.cursor), c.keptInView);
        t.view->resize(600, chrome + 2 * row);
        kbtest::settle();
        EXPECT_EQ(rowInView(c.cursor), c.keptInView);
        EXPECT_EQ(t.view->horizontalScrollBar()->value(), 40);
        if (!c.keptInView) {
            EXPECT_EQ(t.view->verticalScrollBar()->value(), c.scrolledTo);
        }
    }
}
