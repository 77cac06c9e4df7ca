// The widgets every window shares: elision, the switch, the card border, symbols and placeholders,
// and how the symbols, the switch and the stepper grow with the text.
#include "ViewTestSupport.h"

#include "Views/ContentUnavailable.h"
#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/RoundedCard.h"
#include "Views/Spinner.h"
#include "Views/Stepper.h"
#include "Views/ToggleSwitch.h"

#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace kb;

class SharedWidgets : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
};

TEST_F(SharedWidgets, ElidedLabelCutsWhereAskedAndCopiesTheWholeText) {
    const QString path = QStringLiteral("/Volumes/A001_CARD/DCIM/100CLIP/A001C003_240101_R1AB.MXF");
    struct Case {
        Qt::TextElideMode mode;
        bool keepsStart, keepsEnd;
    };
    for (const Case& c : {Case{Qt::ElideMiddle, true, true}, Case{Qt::ElideRight, true, false}}) {
        ElidedLabel label(path);
        label.setElideMode(c.mode);
        label.resize(120, 20);
        label.show();
        EXPECT_TRUE(label.isElided());
        EXPECT_EQ(label.text(), path);
        const QString shown = label.displayedText();
        EXPECT_LT(shown.size(), path.size());
        EXPECT_EQ(shown.startsWith(QStringLiteral("/Vol")), c.keepsStart) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(QStringLiteral(".MXF")), c.keepsEnd) << shown.toStdString();
    }

    ElidedLabel label(path);
    label.resize(2000, 20);
    label.show();
    EXPECT_FALSE(label.isElided());
    ASSERT_EQ(label.actions().size(), 1);
    EXPECT_EQ(kbtest::shownTitle(label.actions().front()), QStringLiteral("Copy"));
    label.resize(80, 20);
    label.actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), path);
}

// A path shortened to fit is never wider than the label, at any width and in any font or size: the
// folders and the name are measured as one text, as they are drawn.
TEST_F(SharedWidgets, ElidedPathFitsAtEveryWidth) {
    const QString path = QStringLiteral("/tmp/wf-card/media/transfer/Card_A001_Day_01");
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans"}) {
        for (const int size : {9, 11, 13, 17}) {
            ElidedLabel label(path);
            label.setElidesAsPath(true);
            label.setFont(QFont(QString::fromLatin1(family), size));
            label.show();
            const int full = label.fontMetrics().horizontalAdvance(path);
            for (int width = full + 4; width >= label.minimumSizeHint().width(); --width) {
                label.resize(width, 30);
                const QString shown = label.displayedText();
                ASSERT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width())
                    << family << " " << size << " at " << width << ": " << shown.toStdString();
                ASSERT_TRUE(shown.endsWith(QStringLiteral("/Card_A001_Day_01"))) << shown.toStdString();
            }
        }
    }
}

TEST_F(SharedWidgets, ElidedLabelKeepsToItsLineLimit) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve "
                                         "thirteen fourteen fifteen sixteen seventeen eighteen nineteen");
    ElidedLabel label(words);
    label.setMaxLines(2);
    label.setElideMode(Qt::ElideMiddle);
    label.resize(110, 60);
    label.show();
    const QString shown = label.displayedText();
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("one"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("nineteen"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026")));

    // A text that fits within the limit is shown whole, line breaks included.
    label.setText(QStringLiteral("short"));
    EXPECT_FALSE(label.isElided());
}

// A layout that hands out minimum heights gives the label the height of the lines its text takes
// now: after a new text at the same width (another clip in the inspector), a larger font and a new
// line limit, not only after a resize.
TEST_F(SharedWidgets, ElidedLabelAsksForTheHeightOfItsLinesWhateverChanged) {
    const QString name = QStringLiteral("A001C001_230101_R1AB_a_very_long_clip_name.mov");
    ElidedLabel label(QStringLiteral("short"));
    label.setMaxLines(2);
    label.resize(110, 60);
    label.show();
    const auto linesFit = [&] {
        return label.minimumSizeHint().height() >= label.heightForWidth(label.width());
    };
    const auto lines = [&] { return label.displayedText().count(u'\n') + 1; };
    EXPECT_EQ(lines(), 1);
    label.setText(name);
    EXPECT_EQ(lines(), 2);
    EXPECT_TRUE(linesFit()) << "a new text";
    label.setText(QStringLiteral("two words"));
    EXPECT_EQ(lines(), 1);
    QFont large = label.font();
    large.setPointSizeF(large.pointSizeF() * 3);
    label.setFont(large);
    EXPECT_EQ(lines(), 2);
    EXPECT_TRUE(linesFit()) << "a larger font";
    label.setMaxLines(1);
    EXPECT_EQ(label.minimumSizeHint().height(), ui::textHeight(large) + 2) << "one line";
}

// At the least height a layout gives it, a label draws every line whole, the underscores' row of
// pixels at the bottom of the last line included: one line and two, selectable or not, in every font
// that writes Latin (an emoji font has no letters) and size; and so does a name with emoji, which a
// user's emoji font draws in the place of the label's, in every size of the application's font.
TEST_F(SharedWidgets, ElidedLabelDrawsItsLinesWholeInEveryFontAndSize) {
    const auto expectWhole = [](const QString& word, const QFont& font) {
        for (const int lines : {1, 2})
            for (const bool selectable : {false, true}) {
                SCOPED_TRACE(kbtest::fontName(font) + ", " + word.toStdString() + ", " +
                             std::to_string(lines) + " lines" + (selectable ? ", selectable" : ""));
                ElidedLabel label(lines == 1 ? word : word + u' ' + word);
                label.setFont(font);
                label.setMaxLines(lines);
                label.setSelectable(selectable);
                const int width = QFontMetrics(font).horizontalAdvance(word) + 4; // a word a line
                label.show();
                label.resize(width,
                             lines == 1 ? label.minimumSizeHint().height() : label.heightForWidth(width));
                ASSERT_EQ(label.displayedText().count(u'\n') + 1, lines);
                const QImage image = label.grab().toImage();
                const QColor background = label.palette().color(label.backgroundRole());
                const QColor pen = label.palette().color(label.foregroundRole());
                EXPECT_GT(kbtest::inkOf(image, image.rect(), background),
                          0.9 * lines * kbtest::wholeInk(word, font, pen, background));
            }
    };
    for (const QFont& font : kbtest::everyFontAndSize(QFontDatabase::Latin))
        expectWhole(QStringLiteral("________"), font);
    for (double points = 6; points <= 24; points += 0.5) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        expectWhole(QString::fromUtf8("\U0001F3AC_\U0001F600_\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                    font);
    }
}

TEST_F(SharedWidgets, ToggleSwitchFlipsByClickAndKeyOnlyWhileEnabled) {
    ToggleSwitch toggle(QStringLiteral("Automatically check for updates"));
    toggle.show();
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 2);

    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_GT(toggle.sizeHint().width(), ToggleSwitch().sizeHint().width());
}

TEST_F(SharedWidgets, DashedCardBorderIsDrawnInsideItsEdge) {
    RoundedCard card;
    card.setFill(Qt::white);
    card.setBorder(RoundedCard::BorderStyle::dashed, Qt::black, 2.0);
    card.resize(200, 100);
    const QImage image = card.grab().toImage();
    // The top edge alternates between dash and gap; the outermost pixel row of the sides is
    // still stroked (the line lies inside the edge, not centred on it).
    int dark = 0, light = 0;
    for (int x = 20; x < 180; ++x)
        (qGray(image.pixel(x, 1)) < 128 ? dark : light)++;
    EXPECT_GT(dark, 40);
    EXPECT_GT(light, 40);
    int side = 0;
    for (int y = 20; y < 80; ++y)
        side += qGray(image.pixel(0, y)) < 128;
    EXPECT_GT(side, 10);
}

TEST_F(SharedWidgets, SymbolsAreRecordedByNameAndUnknownNamesStillDraw) {
    QLabel label;
    IconRegistry::setSymbol(&label, QStringLiteral("film.stack"), 16);
    EXPECT_EQ(kbtest::symbolOf(&label), QStringLiteral("film.stack"));
    EXPECT_FALSE(label.pixmap().isNull());
    EXPECT_TRUE(IconRegistry::isKnown(QStringLiteral("exclamationmark.triangle")));
    EXPECT_FALSE(IconRegistry::isKnown(QStringLiteral("no.such.symbol")));
    const QImage drawn = IconRegistry::pixmap(QStringLiteral("no.such.symbol"), 32, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += qAlpha(drawn.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);
}

TEST_F(SharedWidgets, PlaceholderShowsItsDescriptionOnlyWhenGiven) {
    ContentUnavailable plain(QStringLiteral("No Errors or Notes"), QStringLiteral("checkmark.circle"));
    plain.show();
    EXPECT_EQ(plain.title(), QStringLiteral("No Errors or Notes"));
    auto* icon = kbtest::find<QLabel>(&plain, QStringLiteral("contentUnavailableIcon"));
    EXPECT_EQ(kbtest::symbolOf(icon), QStringLiteral("checkmark.circle"));
    EXPECT_FALSE(
        kbtest::shown(kbtest::find<QLabel>(&plain, QStringLiteral("contentUnavailableDescription"))));
    ContentUnavailable described(QStringLiteral("No Clip Selected"), QStringLiteral("film"),
                                 QStringLiteral("Choose a clip."));
    described.show();
    EXPECT_EQ(described.description(), QStringLiteral("Choose a clip."));
    EXPECT_TRUE(
        kbtest::shown(kbtest::find<QLabel>(&described, QStringLiteral("contentUnavailableDescription"))));
}

TEST_F(SharedWidgets, SpinnerTurnsOnlyWhileShown) {
    QWidget host;
    auto* spinner = new Spinner(16, &host);
    EXPECT_FALSE(spinner->isSpinning());
    host.show();
    EXPECT_TRUE(spinner->isSpinning());
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
}

// Symbols, switches and the stepper's arrows keep their size against the text beside them as the
// font grows, as they are drawn beside the ordinary 10-point text, and never shrink below that size
// in a smaller font: a button's icon, a symbol in a row that keeps a narrow column for it (the column
// widens), a switch, and a stepper's buttons with the arrows drawn in them.
TEST_F(SharedWidgets, SymbolsSwitchesAndStepperArrowsGrowWithTheText) {
    struct Measures {
        double line;
        double icon, glyph, switchHeight, stepperHeight, arrowInk;
        bool glyphWhole;
    };
    const auto measure = [](double points) {
        const QFont saved = QApplication::font();
        QFont font = saved;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        Measures m{};
        m.line = QFontMetricsF(font).height();
        QPushButton button(QStringLiteral("Open Folder"));
        IconRegistry::setSymbol(&button, QStringLiteral("folder"));
        m.icon = button.iconSize().height();
        QLabel column;
        column.setFixedWidth(16);
        IconRegistry::setSymbol(&column, QStringLiteral("film"), 14);
        const QSizeF glyph = column.pixmap().deviceIndependentSize();
        m.glyph = glyph.height();
        m.glyphWhole = column.width() >= glyph.width() && column.minimumWidth() >= glyph.width();
        // The switch as drawn: the rows its track covers.
        ToggleSwitch toggle;
        toggle.resize(toggle.sizeHint());
        const QImage track = toggle.grab().toImage();
        for (int y = 0; y < track.height(); ++y)
            for (int x = 0; x < track.width(); ++x)
                if (track.pixel(x, y) != track.pixel(0, 0)) {
                    ++m.switchHeight;
                    break;
                }
        Stepper stepper(0, 10);
        stepper.setValue(5);
        stepper.show();
        QToolButton* up = stepper.upButton();
        m.stepperHeight = up->height();
        // The arrow's pixels: those well darker than the button's face beside them.
        const QImage drawn = up->grab().toImage();
        for (int y = 2; y < drawn.height() - 2; ++y) {
            const int face = qGray(drawn.pixel(2, y));
            for (int x = 3; x < drawn.width() - 3; ++x)
                m.arrowInk += qGray(drawn.pixel(x, y)) < face - 50;
        }
        QApplication::setFont(saved);
        return m;
    };
    const Measures ordinary = measure(10);
    ASSERT_GT(ordinary.arrowInk, 4);
    for (const double points : {9.0, 13.5, 18.0, 24.0}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        const Measures m = measure(points);
        // Against a line of text, within the rounding to whole pixels; never below the ordinary size.
        const double grown = std::max(1.0, m.line / ordinary.line);
        const auto keepsUp = [&](double size, double ordinarySize) {
            return size >= std::floor(0.92 * ordinarySize * grown) && size >= ordinarySize;
        };
        EXPECT_TRUE(keepsUp(m.icon, ordinary.icon)) << m.icon << " beside a line of " << m.line;
        EXPECT_TRUE(keepsUp(m.glyph, ordinary.glyph)) << m.glyph;
        EXPECT_TRUE(m.glyphWhole);
        EXPECT_TRUE(keepsUp(m.switchHeight, ordinary.switchHeight)) << m.switchHeight;
        EXPECT_TRUE(keepsUp(m.stepperHeight, ordinary.stepperHeight)) << m.stepperHeight;
        // The arrow's area grows with the square of the button's size.
        EXPECT_GE(m.arrowInk, 0.6 * ordinary.arrowInk * grown * grown) << m.arrowInk;
    }
}
