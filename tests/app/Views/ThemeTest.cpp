// The windows' colours: every role pair reaches its contrast (4.5:1 for text, 3:1 for a control's
// states) in a light and in dark palettes, the roles follow the palette's own colours, and the
// drawn states of the settings tabs, the switches, the depth picker and the prominent buttons read
// the same way when painted.
#include "ClipViewFixtures.h"
#include "SettingsViewHarness.h"

#include "Support/FeedUpdater.h"
#include "Views/GeneralSettingsPane.h"
#include "Views/MainWindow.h"
#include "Views/SettingsTabBar.h"
#include "Views/ToggleSwitch.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kb;
using ui::ColorRole;

namespace {

QString describe(const QColor& a, const QColor& b) {
    return a.name() + QStringLiteral(" on ") + b.name();
}

} // namespace

TEST(Theme, EveryRolePairReachesItsContrastInEveryPalette) {
    for (const auto& [name, palette] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const QColor window = palette.color(QPalette::Window);
        const QColor base = palette.color(QPalette::Base);
        const QColor alternate = palette.color(QPalette::AlternateBase); // the clip table's striped rows
        const QColor button = palette.color(QPalette::Button);
        const QColor card = ui::composited(ui::color(ColorRole::material, palette), window);
        const auto c = [&](ColorRole role) { return ui::color(role, palette); };
        const QColor onFill = c(ColorRole::onAccent);
        const QColor fill = c(ColorRole::accentFill);
        const struct {
            const char* pair;
            QColor foreground;
            std::vector<QColor> backgrounds;
            double least;
        } cases[] = {
            {"primary text", c(ColorRole::primary), {window, base, alternate, card}, ui::textContrast},
            {"secondary text", c(ColorRole::secondary), {window, base, alternate, card}, ui::textContrast},
            {"accent text and focus ring", c(ColorRole::accent), {window, base, button}, ui::textContrast},
            // The fill of the prominent buttons, the selected rows and the selected settings tab.
            {"text on the accent fill", onFill, {fill}, ui::textContrast},
            {"red text", c(ColorRole::red), {window, base, card}, ui::textContrast},
            {"orange text", c(ColorRole::orange), {window, base, card}, ui::textContrast},
            {"yellow text", c(ColorRole::yellow), {window, base, card}, ui::textContrast},
            {"green text", c(ColorRole::green), {window, base, card}, ui::textContrast},
            {"blue text", c(ColorRole::blue), {window, base, card}, ui::textContrast},
            {"selected fill", fill, {window, base, button}, ui::controlContrast},
            {"on state", c(ColorRole::control), {window, base, button}, ui::controlContrast},
            {"off state", c(ColorRole::controlOff), {window, base, button}, ui::controlContrast},
        };
        for (const auto& pair : cases)
            for (const QColor& background : pair.backgrounds)
                EXPECT_GE(ui::contrastRatio(pair.foreground, background), pair.least)
                    << pair.pair << ": " << describe(pair.foreground, background).toStdString();
    }
}

TEST(Theme, RolesFollowThePalettesOwnColours) {
    // A readable colour is kept as it is; one that does not read keeps its hue and only gets lighter
    // or darker.
    for (const QColor highlight :
         {QColor(0x00, 0x66, 0x00), QColor(0x99, 0x33, 0xcc), QColor(0xff, 0x99, 0x00)}) {
        QPalette palette = kbtest::lightPalette();
        palette.setColor(QPalette::Highlight, highlight);
        for (const ColorRole role : {ColorRole::accent, ColorRole::accentFill, ColorRole::control}) {
            const QColor shown = ui::color(role, palette);
            EXPECT_NEAR(shown.hslHueF(), highlight.hslHueF(), 0.02) << highlight.name().toStdString();
            if (ui::contrastRatio(highlight, palette.color(QPalette::Window)) >= ui::textContrast &&
                role == ColorRole::accent) {
                EXPECT_EQ(shown, highlight);
            }
        }
    }
    EXPECT_EQ(ui::color(ColorRole::primary, kbtest::lightPalette()), QColor(Qt::black));
    EXPECT_EQ(ui::color(ColorRole::primary, kbtest::darkPalette()), QColor(Qt::white));
    // The hues stay hues in both palettes: red stays red, only its lightness moves.
    for (const QPalette& palette : {kbtest::lightPalette(), kbtest::darkPalette()})
        EXPECT_NEAR(ui::color(ColorRole::red, palette).hslHueF(), QColor(0xff, 0x3b, 0x30).hslHueF(), 0.02);
}

// The roles are remembered per palette: a palette changed in place, or read in another colour group,
// gets its own colours and never those of the palette it was.
TEST(Theme, RolesFollowAPaletteChangedInPlaceOrReadInAnotherGroup) {
    const QColor green(0x00, 0x66, 0x00), purple(0x99, 0x33, 0xcc);
    const auto accentHue = [](const QPalette& palette) {
        return ui::color(ColorRole::accent, palette).hslHueF();
    };
    QPalette palette = kbtest::lightPalette();
    palette.setColor(QPalette::Highlight, green);
    EXPECT_NEAR(accentHue(palette), green.hslHueF(), 0.02);
    palette.setColor(QPalette::Highlight, purple);
    EXPECT_NEAR(accentHue(palette), purple.hslHueF(), 0.02);

    palette.setColor(QPalette::Inactive, QPalette::Highlight, green);
    palette.setCurrentColorGroup(QPalette::Active);
    EXPECT_NEAR(accentHue(palette), purple.hslHueF(), 0.02);
    palette.setCurrentColorGroup(QPalette::Inactive);
    EXPECT_NEAR(accentHue(palette), green.hslHueF(), 0.02);
}

// The widgets as painted: the sampled face colours and the most contrasting pixel on them (the
// text's or the knob's core) must reach the same ratios as the roles, also after the states have
// changed back and forth (a style sheet read back into the next styling once paled the fill).
TEST(Theme, PaintedStatesStandOutInEveryPalette) {
    kbtest::prepareViews();
    for (const auto& [name, palette] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const kbtest::WithPalette scoped(palette);
        const QColor window = palette.color(QPalette::Window);

        // The selected settings tab: its title on its capsule, and the capsule on the window.
        SettingsTabBar tabs;
        tabs.setSelection(SettingsTab::metadata);
        tabs.setSelection(SettingsTab::report);
        tabs.resize(tabs.sizeHint());
        const QImage tabImage = tabs.grab().toImage();
        const QRect selected = tabs.button(SettingsTab::report)->geometry();
        const QColor capsule = tabImage.pixelColor(selected.left() + 4, selected.center().y());
        EXPECT_GE(kbtest::strongestContrast(tabImage, selected.adjusted(6, 4, -6, -4), capsule),
                  ui::textContrast);
        EXPECT_GE(ui::contrastRatio(capsule, window), ui::controlContrast) << capsule.name().toStdString();

        // A switch off and on: the track on the window, the knob on the track.
        for (const bool on : {false, true}) {
            QWidget backing;
            backing.setAutoFillBackground(true);
            auto* toggle = new ToggleSwitch({}, &backing);
            toggle->setChecked(on);
            toggle->resize(toggle->sizeHint());
            backing.resize(toggle->size());
            const QImage image = backing.grab().toImage();
            const QPoint trackPoint = on ? QPoint(image.width() / 2 - 6, image.height() / 2)
                                         : QPoint(image.width() / 2 + 6, image.height() / 2);
            const QColor track = image.pixelColor(trackPoint);
            EXPECT_GE(ui::contrastRatio(track, window), ui::controlContrast)
                << (on ? "on " : "off ") << track.name().toStdString();
            EXPECT_GE(kbtest::strongestContrast(image, image.rect(), track), ui::controlContrast)
                << "the knob on the " << (on ? "on" : "off") << " track";
        }

        // The depth picker after a few choices: the chosen segment stands out from the others, and
        // each title reads on its segment.
        kbtest::SettingsHarness h;
        GeneralSettingsPane pane(*h.store, new QWidget);
        pane.resize(820, 900);
        pane.show();
        kbtest::settle();
        for (const char* depth : {"scanDepth.fast", "scanDepth.deep", "scanDepth.balanced"}) {
            QTest::mouseClick(kbtest::find<QPushButton>(&pane, QString::fromLatin1(depth)), Qt::LeftButton);
            kbtest::settle();
        }
        const auto segment = [&](const char* depth) {
            return kbtest::find<QPushButton>(&pane, QString::fromLatin1(depth))->grab().toImage();
        };
        const auto face = [](const QImage& image) { return image.pixelColor(5, image.height() / 2); };
        const QImage chosen = segment("scanDepth.balanced"), other = segment("scanDepth.fast");
        EXPECT_GE(ui::contrastRatio(face(chosen), face(other)), ui::controlContrast)
            << describe(face(chosen), face(other)).toStdString();
        for (const QImage* image : {&chosen, &other})
            EXPECT_GE(kbtest::strongestContrast(*image, image->rect().adjusted(4, 3, -4, -3), face(*image)),
                      ui::textContrast);

        // The prominent Report button once a scan has filled the window: off while there were no
        // clips, then on.
        kbtest::ClipSession session;
        kbtest::QuietUpdater updater;
        MainWindow mainWindow(*session.store, *session.settings, updater, {});
        mainWindow.show();
        session.acceptSource();
        kbtest::settle();
        session.listClips(2);
        kbtest::settle();
        auto* report = kbtest::find<QPushButton>(&mainWindow, QStringLiteral("exportReportButton"));
        ASSERT_TRUE(report->isEnabled());
        const QImage reportImage = report->grab().toImage();
        const QColor reportFace = reportImage.pixelColor(8, 4);
        EXPECT_EQ(reportFace, ui::color(ColorRole::accentFill, palette));
        EXPECT_GE(kbtest::strongestContrast(reportImage, reportImage.rect(), reportFace), ui::textContrast);
    }
}
