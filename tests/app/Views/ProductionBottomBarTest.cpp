// The production bottom bar: its arrangement by width, its export buttons at every width down to its
// least, and its fixed height.
#include "ClipViewFixtures.h"

#include "Views/ExportControls.h"
#include "Views/ProductionBottomBar.h"
#include "Views/WindowState.h"

#include <QVBoxLayout>

using namespace kb;
using kbtest::ClipSession;
using Arrangement = ProductionBottomBar::Arrangement;

namespace {

struct Bar : ClipSession {
    WindowState window;
    QWidget host; // the workspace: the bar at the bottom of a column
    ProductionBottomBar* bar;

    Bar() {
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch();
        bar = new ProductionBottomBar(*store, *settings, window, &host);
        column->addWidget(bar);
        host.resize(1800, 900);
        host.show();
        kbtest::settle();
    }
    Arrangement at(int width) {
        host.resize(width, 900);
        kbtest::settle();
        return bar->arrangement();
    }
};

} // namespace

TEST(ProductionBottomBar, TakesTheWidestArrangementThatFits) {
    Bar b;
    EXPECT_EQ(b.bar->arrangement(), Arrangement::wide);
    EXPECT_FALSE(b.bar->exportControls()->wrapsFormats());
    EXPECT_TRUE(kbtest::shown(kbtest::find(b.bar, QStringLiteral("bottomBarDivider"))));

    // Narrowing step by step passes through the three arrangements in order, and widening returns.
    std::vector<Arrangement> seen{Arrangement::wide};
    for (int width = 1800; width >= 500; width -= 20)
        if (const Arrangement now = b.at(width); now != seen.back())
            seen.push_back(now);
    kbtest::saveScreenshot(b.bar, QStringLiteral("bottom-bar-narrow"));
    EXPECT_EQ(seen, (std::vector<Arrangement>{Arrangement::wide, Arrangement::stacked, Arrangement::narrow}));
    EXPECT_TRUE(b.bar->exportControls()->wrapsFormats());
    EXPECT_FALSE(kbtest::shown(kbtest::find(b.bar, QStringLiteral("bottomBarDivider"))));
    EXPECT_EQ(b.at(1800), Arrangement::wide);
    kbtest::saveScreenshot(b.bar, QStringLiteral("bottom-bar-wide"));

    // The switch points follow from the content's ideal widths, not from fixed thresholds.
    int firstStacked = 0;
    for (int width = 1800; width > 500 && !firstStacked; --width)
        if (b.bar->arrangementFor(width) != Arrangement::wide)
            firstStacked = width;
    EXPECT_EQ(b.at(firstStacked + 1), Arrangement::wide);
    EXPECT_EQ(b.at(firstStacked), Arrangement::stacked);
    // In the stacked arrangement the controls sit at the trailing edge.
    EXPECT_GT(b.bar->exportControls()->geometry().right(), b.bar->width() - 30);
}

// From the widest bar down to its least width, pixel by pixel, in the platform's font and in one 1.5
// times as large: the export buttons and the format switches lie inside the bar at their own widths,
// on nothing else, and the bar is as tall as its arrangement; at the least width the buttons stand
// under the switches.
TEST(ProductionBottomBar, ButtonsAndSwitchesAreWholeAtEveryWidth) {
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE("font at " + std::to_string(scale));
        const kbtest::WithFontScale font(scale);
        Bar b;
        ExportControls* controls = b.bar->exportControls();
        const int least = b.bar->minimumSizeHint().width();
        ASSERT_GT(least, controls->reportButton()->minimumWidth());
        std::vector<QWidget*> parts{controls->reportButton(), controls->contactSheetButton()};
        for (const char* format : {"HTML", "PDF", "CSV", "JSON"})
            parts.push_back(kbtest::find(controls, QStringLiteral("formatSwitch.") + QLatin1String(format)));
        for (int width = 1800; width >= least; --width) {
            b.at(width);
            ASSERT_EQ(b.bar->width(), width);
            EXPECT_EQ(b.bar->height(), b.bar->sizeHint().height()) << width;
            std::vector<QRect> placed;
            for (const QWidget* part : parts) {
                const QRect rect(part->mapTo(b.bar, QPoint()), part->size());
                EXPECT_TRUE(b.bar->rect().contains(rect))
                    << part->objectName().toStdString() << " at " << width;
                EXPECT_GE(part->width(), part->sizeHint().expandedTo(part->minimumSize()).width())
                    << part->objectName().toStdString() << " at " << width;
                for (const QRect& other : placed)
                    EXPECT_FALSE(rect.intersects(other))
                        << part->objectName().toStdString() << " at " << width;
                placed.push_back(rect);
            }
        }
        EXPECT_EQ(b.bar->arrangement(), Arrangement::narrow);
        EXPECT_TRUE(controls->stacksButtons());
        EXPECT_GT(controls->reportButton()->y(),
                  kbtest::find(controls, QStringLiteral("formatSwitch.JSON"))->y());
        EXPECT_FALSE(b.at(1800) == Arrangement::narrow || controls->stacksButtons());
    }
}

TEST(ProductionBottomBar, KeepsItsIdealHeight) {
    Bar b;
    for (int height : {400, 1400}) {
        b.host.resize(1800, height);
        kbtest::settle();
        EXPECT_EQ(b.bar->height(), b.bar->sizeHint().height()) << height;
    }
}
