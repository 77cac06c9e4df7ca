// The empty state: the drop card's highlight and drop handling, "Choose Folder", the fixed tiles
// (the preset picker has its own tests).
#include "ClipViewFixtures.h"

#include "Views/EmptyStateCapability.h"
#include "Views/EmptyStateDropCard.h"
#include "Views/EmptyStateView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace kb;
using kbtest::ClipSession;

namespace {

// The base class builds the store and settings before the view is made from them. The view, a
// member of the derived struct, is destroyed first, while both still exist.
struct Empty : ClipSession {
    std::unique_ptr<EmptyStateView> view;

    Empty() {
        view = std::make_unique<EmptyStateView>(*store, *settings);
        view->resize(1000, 700);
        view->show();
        kbtest::settle();
    }
    // The caller owns the result and must keep it alive while an event uses it, since drag and
    // drop events hold only the pointer. A temporary passed straight into dragEnter() lasts until
    // that whole expression ends.
    static std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(list);
        return data;
    }
    // Sends a drag entering `target` and answers whether it was accepted.
    static bool dragEnter(QWidget* target, const QMimeData* data) {
        // sendEvent() is synchronous, so the target's answer can be read from the event as soon as
        // it returns.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    }
    // Call dragEnter() first: QApplication passes a drop on only to the widget that accepted the
    // drag's entry.
    static void drop(QWidget* target, const QMimeData* data) {
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
    // Creates the folder on disk before giving its file URL, so the drop refers to a real
    // directory; calling it again for the same name is harmless.
    QUrl folder(const char* name) {
        std::filesystem::create_directories(dir / name);
        return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
    }
};

} // namespace

TEST(EmptyStateView, DragOverTheCardHighlightsItAndLeavingRestoresIt) {
    Empty e;
    EmptyStateDropCard* card = e.view->dropCard();
    EXPECT_EQ(card->title(), QStringLiteral("Choose or drop a source folder"));
    EXPECT_EQ(card->symbolName(), QStringLiteral("externaldrive.badge.plus"));
    EXPECT_DOUBLE_EQ(card->borderWidth(), 2.0);

    const auto data = Empty::urls({e.folder("card")});
    EXPECT_TRUE(Empty::dragEnter(card, data.get()));
    EXPECT_TRUE(card->isDropTargeted());
    EXPECT_EQ(card->title(), QStringLiteral("Release to scan this folder"));
    EXPECT_EQ(card->symbolName(), QStringLiteral("tray.and.arrow.down.fill"));
    EXPECT_DOUBLE_EQ(card->scale(), 1.015);
    EXPECT_DOUBLE_EQ(card->borderWidth(), 3.0);
    EXPECT_EQ(card->borderColor(), ui::color(ui::ColorRole::accent));

    // Leaving must undo the whole highlight, so the flag, the title and the scale (1.015 back to
    // 1.0) are checked again.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isDropTargeted());
    EXPECT_EQ(card->title(), QStringLiteral("Choose or drop a source folder"));
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);

    // Only the card takes drops: not the tiles, not the margins around the card.
    EXPECT_FALSE(e.view->acceptDrops());
    EXPECT_FALSE(kbtest::find(e.view.get(), QStringLiteral("capabilities"))->acceptDrops());
    // A drag without a file address is refused.
    EXPECT_FALSE(Empty::dragEnter(card, Empty::urls({QUrl(QStringLiteral("https://example.com/a"))}).get()));
    EXPECT_FALSE(card->isDropTargeted());
}

TEST(EmptyStateView, DroppingScansTheFirstFolderOnTheNextTurn) {
    Empty e;
    const QUrl first = e.folder("first"), second = e.folder("second");
    // The web address comes first on purpose: the expected source is the second of the three
    // entries, which shows that the card looks for the first folder and not just the first URL.
    const auto data = Empty::urls({QUrl(QStringLiteral("https://example.com/x")), first, second});
    Empty::dragEnter(e.view->dropCard(), data.get());
    Empty::drop(e.view->dropCard(), data.get());
    EXPECT_FALSE(e.view->dropCard()->isDropTargeted());
    EXPECT_FALSE(e.store->sourceURL()); // handed over on the next turn, not inside the drop
    // Runs the event loop, which lets the postponed hand-over reach the store.
    kbtest::settle();
    // Stops the test when there is no source, because the next line dereferences it.
    ASSERT_TRUE(e.store->sourceURL());
    EXPECT_EQ(QString::fromStdString(e.store->sourceURL()->string()), first.toLocalFile());
    // Still scanning because the session's background jobs run only when the test asks, and
    // nothing here calls pool.runAll().
    EXPECT_TRUE(e.store->isScanning());
}

TEST(EmptyStateView, ADroppedFileStartsNothing) {
    Empty e;
    const auto file = kbtest::writeFile(e.dir / "clip.mov", "x");
    const auto data = Empty::urls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    // Calls the handler directly, without drag events. True means only that the drop was taken: a
    // file has a local address like a folder, and that it is no folder shows later, when the store
    // still has no source after settling. An empty URL list gives false at once.
    EXPECT_TRUE(e.view->dropCard()->handleDrop(data.get()));
    kbtest::settle();
    EXPECT_FALSE(e.store->sourceURL());
    EXPECT_FALSE(e.store->isScanning());
    EXPECT_EQ(e.store->progressText(), QStringLiteral("Drop a folder to scan"));
    EXPECT_FALSE(e.view->dropCard()->handleDrop(Empty::urls({}).get()));
}

TEST(EmptyStateView, ChooseFolderOpensTheStoresPanel) {
    Empty e;
    auto* choose = kbtest::find<QPushButton>(e.view.get(), QStringLiteral("chooseFolderButton"));
    EXPECT_EQ(kbtest::symbolOf(choose), QStringLiteral("folder"));
    // The scripted panel has no answers yet, so this click ends without a folder, though the
    // prompt is still recorded.
    choose->click(); // cancelled
    EXPECT_EQ(e.panel->prompts, std::vector<QString>{"Choose Source"});
    EXPECT_FALSE(e.store->sourceURL());
    e.panel->answers = {e.folder("card").toLocalFile()};
    // Unlike a drop, the chosen folder is in the store as soon as click() returns, with no
    // settling in between.
    choose->click();
    EXPECT_TRUE(e.store->sourceURL());
}

TEST(EmptyStateView, ShowsThreeFixedTiles) {
    Empty e;
    QStringList tiles;
    // Joins each tile into "symbol|title|detail", so a single list comparison covers the number of
    // tiles, their order and all three texts.
    for (const auto* tile : e.view->findChildren<EmptyStateCapability*>())
        tiles << tile->systemImage() + QLatin1Char('|') + tile->title() + QLatin1Char('|') + tile->detail();
    kbtest::saveScreenshot(e.view.get(), QStringLiteral("empty-state"));
    EXPECT_EQ(tiles, (QStringList{"film.stack|Camera media|MOV, MXF, BRAW, R3D, ZORVRAW, CRM",
                                  "waveform.path.ecg|Deep metadata|FFmpeg, ffprobe, MediaInfo, ExifTool",
                                  "doc.text.magnifyingglass|Sidecars|ALE/XML/RMD context"}));
}
