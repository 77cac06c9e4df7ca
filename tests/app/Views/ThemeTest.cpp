// The windows' colours: every role pair reaches its contrast (4.5:1 for text, 3:1 for a control's
// states) in a light and in dark palettes, the roles follow the palette's own colours, and the
// drawn states of the settings tabs, the switches, the depth picker and the prominent buttons read
// the same way when painted, as do the fields' edges and placeholders.
#include "ClipViewFixtures.h"
#include "FieldChecks.h"
#include "SettingsViewHarness.h"

#include "Support/FeedUpdater.h"
#include "Views/FieldStyle.h"
#include "Views/FocusRing.h"
#include "Views/GeneralSettingsPane.h"
#include "Views/LocaleNumberField.h"
#include "Views/MainWindow.h"
#include "Views/ProductionBottomBar.h"
#include "Views/SettingsTabBar.h"
#include "Views/ToggleSwitch.h"
#include "Views/WindowState.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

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
            {"focus ring on the accent fill", c(ColorRole::accentRing), {fill}, ui::controlContrast},
            {"red text", c(ColorRole::red), {window, base, card}, ui::textContrast},
            {"orange text", c(ColorRole::orange), {window, base, card}, ui::textContrast},
            {"yellow text", c(ColorRole::yellow), {window, base, card}, ui::textContrast},
            {"green text", c(ColorRole::green), {window, base, card}, ui::textContrast},
            {"blue text", c(ColorRole::blue), {window, base, card}, ui::textContrast},
            {"placeholder", c(ColorRole::placeholder), {base}, ui::textContrast},
            {"selected fill", fill, {window, base, button}, ui::controlContrast},
            {"field edge", c(ColorRole::fieldEdge), {window, base, card}, ui::controlContrast},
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

namespace {

// Fields of every kind on the window: a text field with a placeholder, a number field, a combo box,
// an editable one, a spin box and a date field.
QWidget* plainFields() {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    auto* text = new QLineEdit;
    text->setPlaceholderText(QStringLiteral("Camera"));
    auto* number = new LocaleNumberField(LocaleNumberField::Kind::integer);
    number->setPlaceholderText(QStringLiteral("0"));
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("Balanced"));
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItem(QStringLiteral("A001"));
    QWidget* const fields[] = {text, number, combo, editable, new QSpinBox, new QDateEdit};
    for (int i = 0; i < int(std::size(fields)); ++i)
        grid->addWidget(fields[i], i / 3, i % 3);
    return panel;
}

} // namespace

// Every field's edge stands out 3:1 from what surrounds it (the window, a settings card, the report
// bar's material) and a text field's placeholder reads 4.5:1 on its fill, in every palette, also
// after the palette changed while the fields were shown, and in the field with the focus.
TEST(Theme, FieldsShowTheirEdgesAndPlaceholdersInEveryPalette) {
    kbtest::prepareViews();
    FieldStyle::install();
    kbtest::ClipSession session;
    WindowState state;
    kbtest::SettingsHarness h;
    QWidget window;
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    QWidget* plain = plainFields();
    auto* bar = new ProductionBottomBar(*session.store, *session.settings, state);
    auto* pane = new GeneralSettingsPane(*h.store, new QWidget);
    column->addWidget(plain);
    column->addWidget(bar);
    column->addWidget(pane);
    window.resize(1200, 1400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& [name, palette] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const kbtest::WithPalette scoped(palette);
        for (QWidget* part : {plain, static_cast<QWidget*>(bar), static_cast<QWidget*>(pane)}) {
            // No field has the focus, then a clicked one has it.
            if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            kbtest::settle();
            QStringList problems = kbtest::unreadableFields(part, 6);
            auto* first = part->findChild<QLineEdit*>();
            ASSERT_NE(first, nullptr);
            first->setFocus(Qt::MouseFocusReason);
            kbtest::settle();
            for (const QString& problem : kbtest::unreadableFields(part, 6))
                problems << QStringLiteral("with the focus in the first text field, ") + problem;
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
    }
}

// Every shade of window, with its text black or white (whichever reads) and the fields' fill a little
// lighter, as light, a little darker or black or white: a text field's, a combo box's and a spin box's
// edge stands out 3:1 from the window. Fusion draws an outline at most as light as #b6b6b6, which is
// short of 3:1 on the mid greys #62 to #7a under white text; those are left out.
TEST(Theme, FieldEdgesStandOutOnEveryShadeOfWindow) {
    kbtest::prepareViews();
    FieldStyle::install();
    QStringList problems;
    for (int grey = 0; grey <= 255; grey += 3) {
        const bool darkWindow = grey < 0x7b;
        if (grey >= 0x62 && darkWindow)
            continue;
        for (const int shift : {-12, 0, 12, 256}) {
            const int fill = shift == 256 ? (darkWindow ? 0 : 255) : std::clamp(grey + shift, 0, 255);
            QPalette palette = kbtest::lightPalette();
            for (const auto role : {QPalette::Window, QPalette::Button})
                palette.setColor(role, QColor(grey, grey, grey));
            palette.setColor(QPalette::Base, QColor(fill, fill, fill));
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, darkWindow ? Qt::white : Qt::black);
            const kbtest::WithPalette scoped(palette);
            QWidget window;
            window.setAutoFillBackground(true);
            auto* row = new QHBoxLayout(&window);
            auto* combo = new QComboBox;
            combo->addItem(QStringLiteral("Balanced"));
            for (QWidget* field : {static_cast<QWidget*>(new QLineEdit), static_cast<QWidget*>(combo),
                                   static_cast<QWidget*>(new QSpinBox)}) {
                field->setFocusPolicy(Qt::NoFocus);
                row->addWidget(field);
            }
            window.show();
            const QImage shot = window.grab().toImage();
            for (const QWidget* field : window.findChildren<QWidget*>()) {
                if (field->parentWidget() != &window)
                    continue;
                const QRect at = field->geometry();
                const QRect edge(at.left(), at.center().y() - 3, 2, 6);
                if (const double ratio = kbtest::strongestContrast(shot, edge, QColor(grey, grey, grey));
                    ratio < ui::controlContrast)
                    problems << QStringLiteral("%1 on window #%2, fill #%3: %4:1")
                                    .arg(QLatin1String(field->metaObject()->className()))
                                    .arg(grey, 2, 16, QLatin1Char('0'))
                                    .arg(fill, 2, 16, QLatin1Char('0'))
                                    .arg(ratio, 0, 'f', 2);
            }
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// The focus ring on a button filled with the accent reads as a ring as wide as on an ordinary button:
// it stands out 3:1 from the fill inside it and, in every palette where a colour can, from the window
// around the button too. A ring that matched the window (white on blue in a light window) read as a
// gap, and the rim of fill outside it as a ring one pixel wide.
TEST(Theme, FocusRingOnAnAccentButtonIsAsWideAsElsewhere) {
    kbtest::prepareViews();
    FocusRing::install();
    for (const auto& [name, palette] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const kbtest::WithPalette scoped(palette);
        const QColor window = palette.color(QPalette::Window);
        const QColor fill = ui::color(ColorRole::accentFill, palette);
        QWidget panel;
        panel.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&panel);
        auto* plain = new QPushButton(QStringLiteral("Contact Sheet"));
        auto* prominent = new QPushButton(QStringLiteral("Report"));
        prominent->setStyleSheet(ui::accentButtonStyle(
            fill,
            QStringLiteral("color: %1; padding: 4px 14px;").arg(ui::color(ColorRole::onAccent).name())));
        FocusRing::setProminent(prominent, true);
        row->addWidget(plain);
        row->addWidget(prominent);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        // Where black or white stands out from the fill and the window alike, the ring must; else from
        // the fill.
        bool room = false;
        for (const QColor extreme : {QColor(Qt::black), QColor(Qt::white)})
            room = room || (ui::contrastRatio(extreme, fill) >= ui::controlContrast &&
                            ui::contrastRatio(extreme, window) >= ui::controlContrast);
        // The ring's width across the middle of the left side: the pixels that the focus turned into
        // ones standing out from the button's face (or fill), and from the window where they should.
        const auto ringWidth = [&](QPushButton* button, bool fromWindow) {
            button->clearFocus();
            kbtest::settle();
            const QImage without = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            kbtest::settle();
            const QImage with = button->grab().toImage();
            const int y = with.height() / 2;
            const QColor face = without.pixelColor(8, y);
            int width = 0;
            for (int x = 0; x < 8; ++x) {
                const QColor now = with.pixelColor(x, y);
                width += now != without.pixelColor(x, y) &&
                         ui::contrastRatio(now, face) >= ui::controlContrast &&
                         (!fromWindow || ui::contrastRatio(now, window) >= ui::controlContrast);
            }
            return width;
        };
        const int plainWidth = ringWidth(plain, true);
        EXPECT_GE(plainWidth, FocusRing::lineWidth);
        EXPECT_GE(ringWidth(prominent, room), plainWidth)
            << (room ? "on the fill and the window" : "on the fill");
    }
}
