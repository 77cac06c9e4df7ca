// A card of real movies (made with ffmpeg, named with underscores, one of them cut short) scanned by
// the real pipeline and shown in the main window, in the GTK theme's dark and light palettes: every
// clip's path line is drawn whole, the report bar's fields and their placeholders can be seen, and a
// clip pressed in the sidebar is where the table's arrow keys go on from.
#include "../ScanSessionFixtures.h"
#include "FieldChecks.h"

#include "Fixtures.h"
#include "Stores/ClipTableModel.h"
#include "Stores/ScanStore.h"
#include "TempDir.h"
#include "Views/ClipCellDelegate.h"
#include "Views/ClipTableView.h"
#include "Views/MainWindow.h"
#include "Views/SidebarClipRow.h"

#include <QTest>

using namespace kb;
namespace fs = std::filesystem;

TEST(ScannedWindowEndToEnd, ARealCardIsDrawnWholeAndWalkedByKeyboardInTheGTKPalettes) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::prepareViews();
    kbtest::TempDir dir;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const fs::path card = dir / "card" / "A001_CLIPS";
    fs::create_directories(card);
    for (const char* name : {"A001_C001.mov", "A001_C002.mov", "A001_C003.mov"})
        kbtest::makeClip(card / name, {"-c:v", "mpeg4"}, 1.0, "320x240", 24, false);
    fs::copy_file(card / "A001_C003.mov", card / "A001_C004.mov");
    fs::resize_file(card / "A001_C004.mov", 4096);

    const auto settings = kbtest::memorySettings();
    ScanStore store{ScanStoreEnvironment{}};
    store.useSourceFolder(dir / "card", *settings);
    ASSERT_TRUE(
        kbtest::waitFor([&] { return !store.isScanning() && !store.isGeneratingPreviews(); }, 240'000));
    ASSERT_EQ(store.clips().size(), 4u);

    // The GTK theme's palettes; its font, "Sans 10", and the body size the layouts are drawn for (13
    // points), each at 96 and at 144 dpi (1.5 times the points at 96).
    const QFont application = QApplication::font();
    for (const auto& [name, palette] : {kbtest::NamedPalette{"GTK dark", kbtest::gtkDarkPalette()},
                                        {"GTK light", kbtest::gtkLightPalette()}})
        for (const double points : {10.0, 13.0, 15.0, 19.5}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(points) + " pt");
            const kbtest::WithPalette scoped(palette);
            QFont font(QStringLiteral("Sans"));
            font.setPointSizeF(points);
            QApplication::setFont(font);
            store.setSelectedClipIDs({});
            kbtest::QuietUpdater updater;
            MainWindow window(store, *settings, updater, {});
            window.resize(1280, 800);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            kbtest::settle();

            // The path under each clip's name, as drawn, holds the whole text's ink: the underscores too.
            auto* table = kbtest::find<ClipTableView>(&window, QStringLiteral("clipTable"));
            const QImage shot = table->viewport()->grab().toImage();
            const QFont nameFont = table->font(), pathFont = ui::font(ui::TextStyle::caption);
            for (int row = 0; row < 4; ++row) {
                const ClipMetadata& clip = store.clips()[std::size_t(row)];
                SCOPED_TRACE(clip.fileName);
                ASSERT_FALSE(table->selectionModel()->isRowSelected(row));
                const QRect cell = table->visualRect(table->model()->index(row, ClipTableModel::clipColumn));
                const int textLeft =
                    cell.left() + 4 + ClipCellDelegate::thumbnailSize.width() + 1 + ClipCellDelegate::spacing;
                const int width = cell.right() - 4 - textLeft;
                const auto [nameLine, pathLine] = ClipCellDelegate::textLines(
                    QRect(textLeft, cell.top(), width, cell.height()), nameFont, pathFont);
                const QString path = ClipCellDelegate::elidedTexts(QString::fromStdString(clip.fileName),
                                                                   QString::fromStdString(clip.path), width,
                                                                   nameFont, pathFont)
                                         .second;
                ASSERT_TRUE(path.contains(u'_'));
                const QColor background =
                    shot.pixelColor(textLeft - ClipCellDelegate::spacing / 2, cell.center().y());
                const QColor pen = ui::color(ui::ColorRole::secondary, table->palette());
                EXPECT_GE(kbtest::inkRows(shot, pathLine, background),
                          kbtest::wholeInkRows(path, pathFont, pen, background));
            }

            // The report bar's fields: edges and placeholders.
            const QStringList unreadable =
                kbtest::unreadableFields(kbtest::find(&window, QStringLiteral("productionBottomBar")), 6);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(u'\n').toStdString();

            // A clip pressed in the sidebar, then Tab into the table and Down: the clip after it.
            const QList<SidebarClipRow*> rows = kbtest::shownChildren<SidebarClipRow>(&window);
            ASSERT_EQ(rows.size(), 4);
            QTest::mouseClick(rows[1], Qt::LeftButton);
            kbtest::settle();
            ASSERT_EQ(store.selectedClipIDs(), std::set<Uuid>{store.clips()[1].id});
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Down);
            EXPECT_EQ(store.selectedClipIDs(), std::set<Uuid>{store.clips()[2].id});
            QTest::keyClick(table, Qt::Key_End);
            EXPECT_EQ(store.selectedClipIDs(), std::set<Uuid>{store.clips()[3].id});
        }
    QApplication::setFont(application);
}
