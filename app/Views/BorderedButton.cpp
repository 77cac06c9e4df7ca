// Bordered push buttons with room around their titles.
#include "Views/BorderedButton.h"

#include <QStyle>

#include <algorithm>

namespace kb {

namespace {

// The gap a style puts between a push button's symbol and its title.
constexpr int symbolGap = 4;

} // namespace

BorderedButton::BorderedButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

QSize BorderedButton::sizeHint() const {
    const QSize asked = QPushButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int symbol = icon().isNull() ? 0 : iconSize().width() + symbolGap;
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int clear = metrics.height() / 2;
    const int title = metrics.size(Qt::TextShowMnemonic, text()).width();
    return {std::max(asked.width(), title + symbol + 2 * (border + clear)), asked.height()};
}

QSize BorderedButton::minimumSizeHint() const {
    return sizeHint();
}

} // namespace kb
