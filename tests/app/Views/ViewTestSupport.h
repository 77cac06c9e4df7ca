// Helpers for the windows' tests: a fixed style and locale with animations off, widgets found by
// object name, the texts a user would see, and screenshots for review.
#pragma once

#include "Support/FeedUpdater.h"
#include "Support/SettingsBackend.h"
#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kbtest {

// Call once per test (from SetUp): Fusion style, US English, animations off.
inline void prepareViews() {
    static bool done = false;
    if (!done) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        done = true;
    }
    kb::ui::setAnimationsEnabled(false);
}

// Lets queued calls, timers due now and layout requests run.
inline void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Turns the event loop until `done` holds; false when `milliseconds` pass first.
template <class Done> bool settleUntil(Done&& done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `open`, which shows a modal dialog and returns once it is closed, and hands the dialog to
// `handle` as soon as it is the active window: the first modal dialog of type T. A dialog that
// `handle` leaves open is then cancelled.
template <class T = QDialog>
void withModalDialog(const std::function<void()>& open,
                     const std::function<void(std::type_identity_t<T>*)>& handle) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow())
            return;
        poll.stop();
        handle(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    open();
}

// The first descendant of `root` with this object name and type; a test failure when there is none.
template <class T = QWidget> T* find(const QObject* root, const QString& name) {
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found)
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << name.toStdString();
    return found;
}

// Every descendant with this object name and type, in creation order.
template <class T = QWidget> QList<T*> findAll(const QObject* root, const QString& name) {
    return root ? root->findChildren<T*>(name) : QList<T*>{};
}

// Whether `widget` would be seen when its window is shown (itself and every ancestor visible).
inline bool shown(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

// The descendants of `root` of this type that would be seen, in creation order.
template <class T> QList<T*> shownChildren(const QWidget* root) {
    QList<T*> seen;
    for (T* child : root->findChildren<T*>())
        if (shown(child))
            seen << child;
    return seen;
}

// The whole text of a label (an elided label's full text) or a button's title.
inline QString textOf(const QWidget* widget) {
    if (const auto* elided = qobject_cast<const kb::ElidedLabel*>(widget))
        return elided->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

// The non-empty texts of the shown labels and buttons under `root`, in creation order.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        const QString text = textOf(widget);
        if (!text.isEmpty() && shown(widget))
            texts << text;
    }
    return texts;
}

// A menu's or menu item's text as shown, without its mnemonic marker ("&&" shows one '&').
inline QString shownText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// A menu item's title as shown, without its mnemonic marker.
inline QString shownTitle(const QAction* action) {
    return shownText(action->text());
}

// The symbol name a widget shows (set through IconRegistry).
inline QString symbolOf(const QObject* object) {
    return kb::IconRegistry::symbolOf(object);
}

// The palettes the windows are checked in: Fusion's light palette, two dark ones: qt6ct's "darker"
// scheme (a dark selection colour) and one with a light selection colour, as in Breeze Dark, and
// the GTK platform theme's two.
inline QPalette lightPalette() {
    static const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

inline QPalette paletteOf(std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles) {
    QPalette palette = lightPalette();
    for (const auto& [role, colour] : roles)
        palette.setColor(role, colour);
    return palette;
}

inline QPalette darkPalette() {
    return paletteOf({{QPalette::Window, QColor(0x22, 0x20, 0x20)},
                      {QPalette::WindowText, Qt::white},
                      {QPalette::Base, QColor(0x3d, 0x3d, 0x3d)},
                      {QPalette::AlternateBase, QColor(0x5c, 0x5b, 0x5a)},
                      {QPalette::Text, Qt::white},
                      {QPalette::Button, QColor(0x42, 0x42, 0x45)},
                      {QPalette::ButtonText, Qt::white},
                      {QPalette::Light, QColor(0x97, 0x97, 0x97)},
                      {QPalette::Midlight, QColor(0x5e, 0x5c, 0x5b)},
                      {QPalette::Mid, QColor(0x4a, 0x49, 0x47)},
                      {QPalette::Dark, QColor(0x30, 0x2f, 0x2e)},
                      {QPalette::Highlight, QColor(0x12, 0x60, 0x8a)},
                      {QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9)},
                      {QPalette::PlaceholderText, QColor(255, 255, 255, 128)}});
}

inline QPalette darkPaletteWithLightSelection() {
    return paletteOf({{QPalette::Window, QColor(0x31, 0x36, 0x3b)},
                      {QPalette::WindowText, QColor(0xef, 0xf0, 0xf1)},
                      {QPalette::Base, QColor(0x23, 0x26, 0x29)},
                      {QPalette::AlternateBase, QColor(0x2a, 0x2e, 0x32)},
                      {QPalette::Text, QColor(0xef, 0xf0, 0xf1)},
                      {QPalette::Button, QColor(0x31, 0x36, 0x3b)},
                      {QPalette::ButtonText, QColor(0xef, 0xf0, 0xf1)},
                      {QPalette::Mid, QColor(0x25, 0x29, 0x2c)},
                      {QPalette::Highlight, QColor(0x3d, 0xae, 0xe9)},
                      {QPalette::HighlightedText, QColor(0xef, 0xf0, 0xf1)}});
}

// The GTK platform theme's palettes as Qt takes them from Adwaita: the dark one, whose text fields
// (#242424) barely differ from the window (#272727), and the light one.
inline QPalette gtkDarkPalette() {
    return paletteOf({{QPalette::Window, QColor(0x27, 0x27, 0x27)},
                      {QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0)},
                      {QPalette::Base, QColor(0x24, 0x24, 0x24)},
                      {QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b)},
                      {QPalette::Text, QColor(0xf0, 0xf0, 0xf0)},
                      {QPalette::Button, QColor(0x32, 0x32, 0x32)},
                      {QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0)},
                      {QPalette::Light, QColor(0x4b, 0x4b, 0x4b)},
                      {QPalette::Midlight, QColor(0x2a, 0x2a, 0x2a)},
                      {QPalette::Mid, QColor(0x26, 0x26, 0x26)},
                      {QPalette::Dark, QColor(0x21, 0x21, 0x21)},
                      {QPalette::Shadow, QColor(0x19, 0x19, 0x19)},
                      {QPalette::Highlight, QColor(0x30, 0x8c, 0xc6)},
                      {QPalette::HighlightedText, QColor(0xf0, 0xf0, 0xf0)},
                      {QPalette::PlaceholderText, QColor(0xf0, 0xf0, 0xf0, 128)}});
}

inline QPalette gtkLightPalette() {
    return paletteOf({{QPalette::Window, QColor(0xef, 0xef, 0xef)},
                      {QPalette::Base, QColor(0xfc, 0xfc, 0xfc)},
                      {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7)},
                      {QPalette::Button, QColor(0xef, 0xef, 0xef)},
                      {QPalette::Midlight, QColor(0xca, 0xca, 0xca)},
                      {QPalette::Mid, QColor(0xb8, 0xb8, 0xb8)},
                      {QPalette::Dark, QColor(0x9f, 0x9f, 0x9f)},
                      {QPalette::Highlight, QColor(0x30, 0x8c, 0xc6)},
                      {QPalette::PlaceholderText, QColor(0, 0, 0, 128)}});
}

struct NamedPalette {
    const char* name;
    QPalette palette;
};

// The palettes every colour must read in: a light one, a dark one, a dark one whose selection is
// light, and the GTK platform theme's dark and light ones.
inline std::vector<NamedPalette> palettes() {
    return {{"light", lightPalette()},
            {"dark", darkPalette()},
            {"dark with a light selection", darkPaletteWithLightSelection()},
            {"GTK dark", gtkDarkPalette()},
            {"GTK light", gtkLightPalette()}};
}

// The application palette set for one scope, and the one before it back afterwards.
class WithPalette {
public:
    explicit WithPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~WithPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// The application font `scale` times as large for one scope, and the one before it back afterwards.
class WithFontScale {
public:
    explicit WithFontScale(double scale) : saved_(QApplication::font()) {
        QFont font = saved_;
        font.setPointSizeF(saved_.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    ~WithFontScale() { QApplication::setFont(saved_); }

private:
    QFont saved_;
};

// An updater that keeps its settings in memory and reports no check, for windows that need one.
struct QuietUpdater : kb::FeedUpdater {
    QuietUpdater()
        : kb::FeedUpdater(std::make_shared<kb::MemorySettingsBackend>(), QStringLiteral("1.0"),
                          [](const auto&) {}) {}
};

// The pixel of `image` inside `area` that stands out most from `background`: the core of a text or symbol
// drawn there (`background` where nothing is).
inline QColor strongestPixel(const QImage& image, const QRect& area, const QColor& background) {
    QColor strongest = background;
    double ratio = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const double r = kb::ui::contrastRatio(image.pixelColor(x, y), background); r > ratio) {
                ratio = r;
                strongest = image.pixelColor(x, y);
            }
    return strongest;
}

// Its contrast with `background` (1 where nothing is).
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    return kb::ui::contrastRatio(strongestPixel(image, area, background), background);
}

// How much is drawn in `area` of `image` on `background`: the sum of every pixel's distance in grey
// from the background. A text drawn whole gives about the same wherever it stands; a text cut short
// (a descender's row of pixels lost) gives less.
inline double inkOf(const QImage& image, const QRect& area, const QColor& background) {
    double ink = 0;
    const int ground = qGray(background.rgb());
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - ground);
    return ink;
}

// The rows of `area` that something is drawn in: a text drawn whole spans as many as its glyphs reach,
// from the accents' tops to the underscores' bottoms.
inline int inkRows(const QImage& image, const QRect& area, const QColor& background) {
    int rows = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (kb::ui::contrastRatio(image.pixelColor(x, y), background) >= 1.5) {
                ++rows;
                break;
            }
    return rows;
}

// `text` drawn on one line, in `font` and `colour`, with room all round and nothing to cut it.
inline QImage wholeText(const QString& text, const QFont& font, const QColor& colour,
                        const QColor& background) {
    const QFontMetricsF metrics(font);
    QImage image(int(metrics.horizontalAdvance(text)) + 40, int(metrics.height()) + 40, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(20, 20 + metrics.ascent()), text);
    painter.end();
    return image;
}

inline double wholeInk(const QString& text, const QFont& font, const QColor& colour,
                       const QColor& background) {
    const QImage image = wholeText(text, font, colour, background);
    return inkOf(image, image.rect(), background);
}

inline int wholeInkRows(const QString& text, const QFont& font, const QColor& colour,
                        const QColor& background) {
    const QImage image = wholeText(text, font, colour, background);
    return inkRows(image, image.rect(), background);
}

// The fonts text is checked in: every installed family (or every family of a writing system), from 6
// to 24 points in half points. At 96 dpi that is 8 to 32 pixels in steps of two thirds, which also
// covers the usual sizes at 144 and 192 dpi.
inline std::vector<QFont> everyFontAndSize(QFontDatabase::WritingSystem system = QFontDatabase::Any) {
    std::vector<QFont> fonts;
    for (const QString& family : QFontDatabase::families(system))
        for (double points = 6; points <= 24; points += 0.5) {
            QFont font(family);
            font.setPointSizeF(points);
            fonts.push_back(font);
        }
    return fonts;
}

inline std::string fontName(const QFont& font) {
    return font.family().toStdString() + " " + std::to_string(font.pointSizeF()) + " pt";
}

// Saves a picture of `widget` as <build>/test-screens/<name>.png for a person to look at.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const char* build = std::getenv("KB_BUILD_DIR");
    const QDir folder(QString::fromLocal8Bit(build ? build : ".") + QStringLiteral("/test-screens"));
    folder.mkpath(QStringLiteral("."));
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

} // namespace kbtest
