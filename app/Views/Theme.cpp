// Text styles, semantic colours and the animation switch of the windows.
#include "Views/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kb::ui {

namespace {

// The body text's size in points that the styles' sizes are given for (the layouts' lengths are
// given for the ordinary desktop text: textScale).
constexpr double bodyPoints = 13;

struct StyleMetrics {
    double points; // at a body size of bodyPoints
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::body:
        return {bodyPoints, QFont::Normal};
    case TextStyle::headline:
        return {bodyPoints, QFont::DemiBold};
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
    return {bodyPoints, QFont::Normal};
}

bool gAnimationsEnabled = true;

} // namespace

QFont font(TextStyle style, std::optional<QFont::Weight> weight) {
    QFont result = QApplication::font();
    const StyleMetrics m = metrics(style);
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    result.setPointSizeF(std::max(6.0, base * m.points / bodyPoints));
    result.setWeight(weight.value_or(m.weight));
    return result;
}

void setTextStyle(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight) {
    widget->setFont(font(style, weight));
}

int scaledToFont(int length) {
    return scaledToText(length, QApplication::font());
}

double textScale(const QFont& font) {
    // A 10-point line is 15.5 pixels in the usual desktop fonts; 9 and 10 points stay at 1.
    constexpr double ordinaryLine = 16.0;
    return std::max(1.0, QFontMetricsF(font).height() / ordinaryLine);
}

int scaledToText(int length, const QFont& font) {
    return int(std::lround(length * textScale(font)));
}

int textHeight(const QFont& font, int lines) {
    const QFontMetricsF metrics(font);
    const double pitch = std::max(metrics.height(), metrics.lineSpacing());
    return int(std::ceil(std::max(1, lines) * pitch - 1e-6));
}

QColor color(ColorRole role) {
    return color(role, QApplication::palette());
}

namespace {

// sRGB channel to linear light.
double linear(int channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// Where black and white text read equally well: a background above it is a light one.
constexpr double lightBackground = 0.179;

struct AccentPair {
    QColor fill;
    QColor text;
};

// The fill of prominent buttons and selected items and the text on it. The selection colour is moved
// until the selected-text colour reads on it; when the fill then no longer stands out from the window
// and the unselected buttons beside it (a dark palette with light selected text), the fill is
// lightened to stand out instead and the text turns dark to read on it.
AccentPair accentPair(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor button = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::HighlightedText);
    const QColor fill = reaching(highlight, {text}, textContrast);
    const auto standsOut = [&](const QColor& candidate) {
        for (const QColor& beside : {window, base, button})
            if (contrastRatio(candidate, beside) < controlContrast)
                return false;
        return true;
    };
    if (standsOut(fill))
        return {fill, text};
    const QColor standingOut = color(ColorRole::control, palette);
    return {standingOut, reaching(text, {standingOut}, textContrast)};
}

// The fixed hues, as seeds only: each is moved to read on the palette's window.
QColor hue(ColorRole role) {
    switch (role) {
    case ColorRole::red:
        return QColor(0xff, 0x3b, 0x30);
    case ColorRole::orange:
        return QColor(0xff, 0x95, 0x00);
    case ColorRole::yellow:
        return QColor(0xff, 0xcc, 0x00);
    case ColorRole::green:
        return QColor(0x34, 0xc7, 0x59);
    default:
        return QColor(0x00, 0x7a, 0xff);
    }
}

QColor computed(ColorRole role, const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    // Tables stripe their rows with AlternateBase, which a dark palette may make much lighter than Base.
    const QColor alternate = palette.color(QPalette::AlternateBase);
    const QColor button = palette.color(QPalette::Button);
    switch (role) {
    case ColorRole::primary:
        return reaching(text, {window, base, alternate}, textContrast);
    case ColorRole::secondary:
        return reaching(withOpacity(text, 0.55), {window, base, alternate}, textContrast);
    case ColorRole::tertiary:
        return withOpacity(text, 0.35);
    case ColorRole::quaternary:
        return withOpacity(text, 0.10);
    case ColorRole::accent:
        return reaching(palette.color(QPalette::Highlight), {window, base, button}, textContrast);
    case ColorRole::accentFill:
        return accentPair(palette).fill;
    case ColorRole::onAccent:
        return accentPair(palette).text;
    case ColorRole::accentRing: {
        // A ring that reads on the fill alone, beside a window of its own shade (white on blue in a
        // light window), looks like a gap between the fill and the window, and the rim of fill
        // outside it like a ring one pixel wide. The first of the fill's text colour, the window's
        // text colour, black and white that reads on the fill and the window alike; a light fill in
        // a dark window leaves none, and the fill's text colour stays.
        const AccentPair pair = accentPair(palette);
        const QColor around[] = {pair.fill, window, base};
        const auto readsAround = [&](const QColor& ring) {
            return std::all_of(std::begin(around), std::end(around),
                               [&](const QColor& b) { return contrastRatio(ring, b) >= controlContrast; });
        };
        for (const QColor& ring :
             {pair.text, color(ColorRole::primary, palette), QColor(Qt::black), QColor(Qt::white)})
            if (readsAround(ring))
                return ring;
        return pair.text;
    }
    case ColorRole::control:
        return reaching(palette.color(QPalette::Highlight), {window, base, button}, controlContrast);
    case ColorRole::controlOff:
        return reaching(withOpacity(text, 0.3), {window, base, button}, controlContrast);
    case ColorRole::separator:
        return palette.color(QPalette::Mid);
    case ColorRole::fieldEdge:
        // From the outline Fusion draws (the window colour darkened), which in a dark palette all but
        // vanishes; towards the text, where a mid-grey window leaves the room it reads in.
        return reaching(window.darker(140), {window, base}, controlContrast, text);
    case ColorRole::placeholder:
        return reaching(palette.color(QPalette::PlaceholderText), {base}, textContrast);
    case ColorRole::material:
        return withOpacity(base, 0.80);
    case ColorRole::window:
        return window;
    case ColorRole::red:
    case ColorRole::orange:
    case ColorRole::yellow:
    case ColorRole::green:
    case ColorRole::blue:
        return reaching(hue(role), {window, base}, textContrast);
    }
    return text;
}

} // namespace

QColor color(ColorRole role, const QPalette& palette) {
    // Every paint asks again, and a role can take a hundred contrast steps. A palette's key changes
    // with its colours but not with its current group, which picks the colours read.
    using Key = std::tuple<ColorRole, qint64, QPalette::ColorGroup>;
    thread_local std::map<Key, QColor> known;
    const Key key{role, palette.cacheKey(), palette.currentColorGroup()};
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    // Palettes are few, but each widget that sets its own makes a new key: start over now and then.
    if (known.size() > 4096)
        known.clear();
    return known.emplace(key, computed(role, palette)).first->second;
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

void setReadableSelection(QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor fill = color(ColorRole::accentFill, palette);
    const QColor text = color(ColorRole::onAccent, palette);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, fill);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    widget->setPalette(palette);
}

QString accentButtonStyle(const QColor& fill, const QString& declarations, const QString& stateRules) {
    QString style =
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px;").arg(fill.name());
    if (!declarations.isEmpty())
        style += QLatin1Char(' ') + declarations;
    return style + QStringLiteral(" }") + stateRules;
}

QColor mixed(const QColor& a, const QColor& b, double t) {
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

QColor composited(const QColor& top, const QColor& bottom) {
    const QColor over = top.toRgb();
    const QColor under = bottom.toRgb();
    const double a = over.alphaF();
    const auto channel = [a](int x, int y) { return int(std::lround(x * a + y * (1.0 - a))); };
    return QColor(channel(over.red(), under.red()), channel(over.green(), under.green()),
                  channel(over.blue(), under.blue()));
}

double contrastRatio(const QColor& foreground, const QColor& background) {
    const double a = luminance(composited(foreground, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor reaching(const QColor& colour, std::initializer_list<QColor> backgrounds, double ratio) {
    if (backgrounds.size() == 0)
        return colour;
    double light = 0;
    for (const QColor& b : backgrounds)
        light += luminance(b);
    const QColor away =
        light / double(backgrounds.size()) > lightBackground ? QColor(Qt::black) : QColor(Qt::white);
    return reaching(colour, backgrounds, ratio, away);
}

QColor reaching(const QColor& colour, std::initializer_list<QColor> backgrounds, double ratio,
                const QColor& towards) {
    if (backgrounds.size() == 0)
        return colour;
    const QColor start = composited(colour, *backgrounds.begin());
    const auto reads = [&](const QColor& candidate) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](const QColor& b) { return contrastRatio(candidate, b) >= ratio; });
    };
    if (reads(start))
        return start;
    const QColor away = composited(towards, *backgrounds.begin());
    for (int step = 1; step < 100; ++step) {
        const QColor candidate = mixed(start, away, step / 100.0);
        if (reads(candidate))
            return candidate;
    }
    return away;
}

bool animationsEnabled() {
    return gAnimationsEnabled;
}

void setAnimationsEnabled(bool enabled) {
    gAnimationsEnabled = enabled;
}

} // namespace kb::ui
