// The status line at every width, pixel by pixel from a wide pane down to its least width: the folder
// heading keeps the folder's name, and the folder, the preset picker and the two buttons keep their
// widths, their places in reading order and clear of each other through each of the line's
// arrangements.
#include "ViewStores.h"

#include "Views/ElidedLabel.h"
#include "Views/ProductionPresetScanPicker.h"
#include "Views/ScanStatusView.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kb;
using kbtest::find;

namespace {

// Stores over a card whose folder has a long path, chosen as the source.
struct CardFixture : kbtest::ViewStores {
    CardFixture() {
        const auto card = this->card({"A.mov"}) / "media" / "transfer" / "Card_A001_Day_01";
        std::filesystem::create_directories(card);
        kbtest::writeFile(card / "A.mov", "clip");
        store->useSourceFolder(card, *settings);
        kbtest::settle();
    }
};

// A status line alone at the top of a window, as wide as the window, in the application font of the
// moment.
struct StatusLine {
    QWidget host;
    ScanStatusView* status;
    ElidedLabel* path;
    QList<QWidget*> controls; // the preset picker, Open Folder and Scan

    explicit StatusLine(kbtest::ViewStores& f) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        status = new ScanStatusView(*f.store, *f.settings, new ProductionPresetScanPicker(*f.settings));
        layout->addWidget(status);
        layout->addStretch(1);
        host.show();
        path = find<ElidedLabel>(status, QStringLiteral("statusSourcePath"));
        controls = {status->findChild<ProductionPresetScanPicker*>(),
                    find(status, QStringLiteral("openFolderButton")), status->scanButton()};
    }
    // The window and with it the line `width` wide.
    void resize(int width, int height) {
        host.resize(width, height);
        kbtest::settle(2);
        ASSERT_EQ(status->width(), width);
    }
};

} // namespace

// In the platform's font and in one 1.5 times as large: the folder heading ends with the folder's
// name (the folders above it are what is shortened), never overlaps the preset picker or the
// buttons, and where the two do not fit side by side takes a line above them.
TEST(ScanStatusView, TheFolderHeadingKeepsTheFoldersNameAtEveryWidth) {
    CardFixture f;
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE("font at " + std::to_string(scale));
        const kbtest::WithFontScale font(scale);
        StatusLine line(f);
        const int least = line.status->minimumSizeHint().width();
        ASSERT_LT(least, 600 * scale);
        bool besideControls = false, aboveControls = false;
        for (int width = 1200; width >= least; --width) {
            ASSERT_NO_FATAL_FAILURE(line.resize(width, 200));
            const ElidedLabel* path = line.path;
            ASSERT_TRUE(path->displayedText().endsWith(QStringLiteral("/Card_A001_Day_01")))
                << width << ": " << path->displayedText().toStdString();
            ASSERT_LE(path->fontMetrics().horizontalAdvance(path->displayedText()),
                      path->contentsRect().width())
                << width;
            ASSERT_TRUE(line.status->rect().contains(path->geometry())) << width;
            for (const QWidget* control : line.controls) {
                ASSERT_TRUE(line.status->rect().contains(control->geometry())) << width;
                ASSERT_FALSE(path->geometry().intersects(control->geometry())) << width;
            }
            (path->geometry().bottom() < line.status->scanButton()->y() ? aboveControls : besideControls) =
                true;
        }
        EXPECT_TRUE(besideControls);
        EXPECT_TRUE(aboveControls);
    }
}

// In the platform's font and in one twice as large: the folder, the preset picker and the two
// buttons each keep at least their own least width, none lies over another or outside the line, and
// they stand in reading order; and the line's least width is only as wide as its widest part.
TEST(ScanStatusView, EveryPartKeepsItsWidthAndPlaceDownToTheLeastWidth) {
    CardFixture f;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("font at " + std::to_string(scale));
        const kbtest::WithFontScale font(scale);
        StatusLine line(f);
        const QList<QWidget*> parts = QList<QWidget*>{line.path} + line.controls;
        int widest = 0;
        for (const QWidget* part : parts)
            widest = std::max(widest, part->minimumSizeHint().expandedTo(part->minimumSize()).width());
        const int least = line.status->minimumSizeHint().width();
        EXPECT_EQ(least, widest);
        std::set<int> lines;
        for (int width = 1200 * int(scale); width >= least; --width) {
            ASSERT_NO_FATAL_FAILURE(line.resize(width, 400 * int(scale)));
            for (int i = 0; i < parts.size(); ++i) {
                const QWidget* part = parts[i];
                ASSERT_TRUE(line.status->rect().contains(part->geometry())) << width << " " << i;
                ASSERT_GE(part->width(), part->minimumSizeHint().expandedTo(part->minimumSize()).width())
                    << width << " " << i;
                for (int j = i + 1; j < parts.size(); ++j) {
                    const QRect a = part->geometry(), b = parts[j]->geometry();
                    ASSERT_FALSE(a.intersects(b)) << width << ": " << i << " and " << j;
                    // Reading order: a later part beside an earlier one, or below it.
                    ASSERT_TRUE(b.top() > a.bottom() || (b.left() > a.right() && b.top() < a.bottom()))
                        << width << ": " << i << " and " << j;
                }
            }
            int rows = 0;
            for (int i = 0; i < parts.size(); ++i)
                rows += i == 0 || parts[i]->y() > parts[i - 1]->geometry().bottom();
            lines.insert(rows);
        }
        // One line, the folder above, the picker above the buttons, and each on its own.
        EXPECT_EQ(lines, (std::set<int>{1, 2, 3, 4}));
    }
}
