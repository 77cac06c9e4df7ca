// The status line's arrangements: from a wide pane down to its least width, pixel by pixel, in the
// platform's font and in one twice as large, the folder, the preset picker and the two buttons each
// keep at least their own least width, none lies over another or outside the line, and they stand in
// reading order; and the line's least width is only as wide as its widest part.
#include "ViewStores.h"

#include "Views/ElidedLabel.h"
#include "Views/ProductionPresetScanPicker.h"
#include "Views/ScanStatusView.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kb;

TEST(ScanStatusView, EveryPartKeepsItsWidthAndPlaceDownToTheLeastWidth) {
    kbtest::prepareViews();
    kbtest::ViewStores f;
    const auto card = f.card({"A.mov"}) / "media" / "transfer" / "Card_A001_Day_01";
    std::filesystem::create_directories(card);
    kbtest::writeFile(card / "A.mov", "clip");
    f.store->useSourceFolder(card, *f.settings);
    kbtest::settle();

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("font at " + std::to_string(scale));
        const kbtest::WithFontScale font(scale);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* status = new ScanStatusView(*f.store, *f.settings, new ProductionPresetScanPicker(*f.settings));
        layout->addWidget(status);
        layout->addStretch(1);
        host.show();
        const QList<QWidget*> parts = {kbtest::find(status, QStringLiteral("statusSourcePath")),
                                       status->findChild<ProductionPresetScanPicker*>(),
                                       kbtest::find(status, QStringLiteral("openFolderButton")),
                                       status->scanButton()};
        int widest = 0;
        for (const QWidget* part : parts)
            widest = std::max(widest, part->minimumSizeHint().expandedTo(part->minimumSize()).width());
        const int least = status->minimumSizeHint().width();
        EXPECT_EQ(least, widest);
        std::set<int> lines;
        for (int width = 1200 * int(scale); width >= least; --width) {
            host.resize(width, 400 * int(scale));
            kbtest::settle(2);
            ASSERT_EQ(status->width(), width);
            for (int i = 0; i < parts.size(); ++i) {
                const QWidget* part = parts[i];
                ASSERT_TRUE(status->rect().contains(part->geometry())) << width << " " << i;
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
