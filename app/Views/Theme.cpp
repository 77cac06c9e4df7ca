// Text styles, semantic colours and the animation switch of the windows.
#include "Views/Theme.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace kb::ui {

namespace {

struct StyleMetrics {
    double points; // at a body size of 13
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::DemiBold};
    case TextStyle::callout:
        return {12, QFont::Normal};
    case TextStyle::subheadline:
        return {11, QFont::Normal};
    case TextStyle::caption:
        return {10, QFont::Normal};
    case TextStyle::caption2:
        return {10, QFont::Normal};
    case TextStyle::title3:
        return {15, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    case TextStyle::largeTitle:
        return {26, QFont::Normal};
    }
    return {13, QFont::Normal};
}

bool gAnimationsEnabled = true;

} // namespace

QFont font(TextStyle style, std::optional<QFont::Weight> weight) {
    QFont result = QApplication::font();
    const StyleMetrics m = metrics(style);
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    result.setPointSizeF(std::max(6.0, base * m.points / 13.0));
    result.setWeight(weight.value_or(m.weight));
    return result;
}

void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight) {
    widget->setFont(font(style, weight));
}

QColor color(ColorRole role) {
    return color(role, QApplication::palette());
}

QColor color(ColorRole role, const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    switch (role) {
    case ColorRole::primary:
        return text;
    case ColorRole::secondary:
        return withOpacity(text, 0.55);
    case ColorRole::tertiary:
        return withOpacity(text, 0.35);
    case ColorRole::quaternary:
        return withOpacity(text, 0.10);
    case ColorRole::accent:
        return palette.color(QPalette::Highlight);
    case ColorRole::separator:
        return palette.color(QPalette::Mid);
    case ColorRole::material:
        return withOpacity(palette.color(QPalette::Base), 0.80);
    case ColorRole::window:
        return palette.color(QPalette::Window);
    case ColorRole::red:
        return QColor(0xff, 0x3b, 0x30);
    case ColorRole::orange:
        return QColor(0xff, 0x95, 0x00);
    case ColorRole::yellow:
        return QColor(0xff, 0xcc, 0x00);
    case ColorRole::green:
        return QColor(0x34, 0xc7, 0x59);
    case ColorRole::blue:
        return QColor(0x00, 0x7a, 0xff);
    }
    return text;
}

QColor withOpacity(QColor base, double opacity) {
    base.setAlphaF(float(std::clamp(base.alphaF() * opacity, 0.0, 1.0)));
    return base;
}

void setForeground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

bool animationsEnabled() {
    return gAnimationsEnabled;
}

void setAnimationsEnabled(bool enabled) {
    gAnimationsEnabled = enabled;
}

} // namespace kb::ui
