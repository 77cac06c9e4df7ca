// The look every window shares: text styles, semantic colours, common spacing and the animation
// switch. Sizes are in device-independent pixels, one per point of the layouts.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace kb::ui {

enum class TextStyle { body, headline, callout, subheadline, caption, caption2, title3, title2, largeTitle };

// The style's font, scaled from the application font (body is the application font's size).
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// Sets the style's font on `widget`.
void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// A length of the layouts, given for the ordinary desktop text, grown with a larger application font
// as its text grows and never shrunk, so that what it holds still fits: scaledToText with the
// application font.
int scaledToFont(int length);
// How much larger than the ordinary desktop text (10 points at 96 dpi, a line of about 16 pixels)
// `font` is drawn, never less than 1: the factor by which symbols and the controls drawn beside text
// (switches, stepper arrows) grow, so that they keep their size against the text as it grows.
double textScale(const QFont& font);
// `length`, given for the ordinary desktop text, grown by textScale(font).
int scaledToText(int length, const QFont& font);
// The whole pixels `lines` lines of `font` take when drawn: the font's ascent and descent with the
// leading between lines, rounded up. QFontMetrics::height() rounds ascent and descent each to the
// nearest pixel and so may come out a pixel short of the drawn line, whose last row holds the
// underscores and the descenders.
int textHeight(const QFont& font, int lines = 1);

enum class ColorRole {
    primary,     // ordinary text
    secondary,   // dimmed text and icons, still readable
    tertiary,    // disabled text
    quaternary,  // faint fills (icon circles, wells)
    accent,      // selection-coloured text, symbols and the focus ring on the window and buttons
    accentFill,  // the fill of prominent buttons and selected items
    onAccent,    // text and symbols on accentFill
    accentRing,  // the focus ring on accentFill: on the fill, and where a colour can, on the window too
    control,     // a control's "on" state, on the window
    controlOff,  // a control's "off" state, on the window
    separator,   // divider lines and card borders
    fieldEdge,   // the edge of a text field, combo box or spin box, on the window and on its own fill
    placeholder, // a text field's placeholder, on its fill
    material,    // translucent panel fill
    window,      // the window background
    red,
    orange,
    yellow,
    green,
    blue,
};

// The least contrast of text on its background, and of a control's states and focus ring on
// theirs (the WCAG 2 ratios).
inline constexpr double textContrast = 4.5;
inline constexpr double controlContrast = 3.0;

// The role's colour from `palette` (the application palette when none is given). Every colour
// comes from the palette's own roles, moved lighter or darker where needed, so that text roles
// reach textContrast and the control roles controlContrast on the window and base colours (primary
// and secondary text also on the alternate rows' colour, the placeholder on the base colour alone),
// in a light palette and in a dark one alike; the hues (red ... blue) keep their hue.
QColor color(ColorRole role);
QColor color(ColorRole role, const QPalette& palette);
// `base` at `opacity` (0...1) of its own alpha.
QColor withOpacity(QColor base, double opacity);
// Sets the text colour (WindowText, Text and ButtonText) of `widget`.
void setForeground(QWidget* widget, const QColor& colour);
// Sets the selection colours of `widget` (a table or list) to accentFill and onAccent, so that
// selected rows stay readable.
void setReadableSelection(QWidget* widget);

// The style sheet of a prominent push button on `fill` (the accentFill colour): no border and the
// prominent buttons' rounded corners, then the button's own `declarations` (its text colour, its
// padding) and any `stateRules` after its rule (a pressed or disabled look).
QString accentButtonStyle(const QColor& fill, const QString& declarations = {},
                          const QString& stateRules = {});
// `a` moved towards `b` by `t` (0 is `a`, 1 is `b`), its alpha included.
QColor mixed(const QColor& a, const QColor& b, double t);
// `top` drawn over the opaque `bottom`.
QColor composited(const QColor& top, const QColor& bottom);
// The WCAG contrast ratio (1 to 21) of `foreground` drawn over the opaque `background`.
double contrastRatio(const QColor& foreground, const QColor& background);
// `colour` (made opaque over the first background), moved lighter or darker, away from the
// backgrounds, just far enough to reach `ratio` on each of them; the backgrounds are all light or all dark.
QColor reaching(const QColor& colour, std::initializer_list<QColor> backgrounds, double ratio);
// The same, moved towards `towards` (the side of the backgrounds' own text, say) rather than towards
// black or white.
QColor reaching(const QColor& colour, std::initializer_list<QColor> backgrounds, double ratio,
                const QColor& towards);

namespace spacing {
// The platform's default padding around a pane's content.
inline constexpr int defaultPadding = 16;
// The standard gap between sibling controls.
inline constexpr int controlGap = 8;
// Corner radius of cards, rows and wells.
inline constexpr int cornerRadius = 8;
} // namespace spacing

// Animations run unless switched off; tests switch them off so that states settle at once.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

} // namespace kb::ui
