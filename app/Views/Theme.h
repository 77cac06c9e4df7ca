// The look every window shares: text styles, semantic colours, common spacing and the animation
// switch. Sizes are in device-independent pixels, one per point of the layouts.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

class QWidget;

namespace kb::ui {

enum class TextStyle { body, headline, callout, subheadline, caption, caption2, title3, title2, largeTitle };

// The style's font, scaled from the application font (body is the application font's size).
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// Sets the style's font on `widget`.
void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

enum class ColorRole {
    primary,    // ordinary text
    secondary,  // dimmed text and icons
    tertiary,   // more dimmed still
    quaternary, // faint fills (icon circles, wells)
    accent,     // selection and prominent buttons
    separator,  // divider lines and card borders
    material,   // translucent panel fill
    window,     // the window background
    red,
    orange,
    yellow,
    green,
    blue,
};

// The role's colour from `palette` (the application palette when none is given).
QColor color(ColorRole role);
QColor color(ColorRole role, const QPalette& palette);
// `base` at `opacity` (0...1) of its own alpha.
QColor withOpacity(QColor base, double opacity);
// Sets the text colour (WindowText, Text and ButtonText) of `widget`.
void setForeground(QWidget* widget, const QColor& colour);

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
