// Line-limited, elided label text.
#include "Views/ElidedLabel.h"

#include "Views/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTextLayout>

#include <algorithm>

namespace kb {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The lines a layout `width` wide breaks `text` into, each without the spaces at its ends: at word
// boundaries, or anywhere in a word longer than the width (a long file name).
QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Where a path's last component starts: the slash before it (also before a folder's name written with
// a slash at its end), or -1 for a path without one.
qsizetype lastComponentSlash(const QString& path) {
    return path.lastIndexOf(u'/', path.endsWith(u'/') ? -2 : -1);
}

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* copy = new QAction(QStringLiteral("&Copy"), this);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(fullText_); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    fullText_ = text;
    relayout();
    updateGeometry();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    relayout();
}

void ElidedLabel::setElidesAsPath(bool path) {
    path_ = path;
    relayout();
    updateGeometry();
}

void ElidedLabel::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    setWordWrap(maxLines_ > 1);
    relayout();
    updateGeometry();
}

void ElidedLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    // A selectable label brings its own menu (Copy of the selection, Select All).
    setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::ActionsContextMenu);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(fullText_) + 2;
    const int lines =
        width > 0 && maxLines_ > 1 ? std::min(maxLines_, linesNeeded(fullText_, this->width())) : 1;
    return {std::min(width, 600), ui::textHeight(font(), lines) + 2};
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int lines = std::min(maxLines_, linesNeeded(fullText_, inner));
    return ui::textHeight(font(), lines) + 2 + margins.top() + margins.bottom();
}

// As narrow as three ellipses, and as tall as the lines the text takes at the current width: a
// layout that hands out minimum heights does not cut a wrapped line, nor a descender of the last.
QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(kEllipsis) * 3;
    if (path_ && maxLines_ == 1) {
        const qsizetype slash = lastComponentSlash(fullText_);
        const int name =
            metrics.horizontalAdvance(kEllipsis + fullText_.mid(std::max<qsizetype>(slash, 0))) + 2;
        width = std::max(width, std::min(name, metrics.averageCharWidth() * 24));
    }
    return {width, ui::textHeight(font(), linesForWidth_) + 2};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

int ElidedLabel::linesNeeded(const QString& text, int width) const {
    return width <= 0 ? 1 : std::max(1, int(wrappedLines(text, font(), width).size()));
}

QString ElidedLabel::fitted(int width) const {
    const QString flat = QString(fullText_).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0)
        return flat;
    return path_ ? fittedPath(flat, width) : QFontMetrics(font()).elidedText(flat, mode_, width);
}

QString ElidedLabel::fittedPath(const QString& path, int width) const {
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = lastComponentSlash(path);
    if (slash < 0)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString name = path.mid(slash); // with the slash before it
    const QString head = path.left(slash);
    // The two parts are measured apart but drawn as one text, which can come out a pixel wider (each
    // advance is rounded on its own): the folders get less room until the whole fits.
    for (int room = width - metrics.horizontalAdvance(name); room > 0 && !head.isEmpty(); --room) {
        const QString shortHead = metrics.elidedText(head, Qt::ElideMiddle, room);
        if (shortHead.isEmpty())
            break;
        if (metrics.horizontalAdvance(shortHead + name) <= width)
            return shortHead + name;
    }
    // No room for a folder above it: the name alone, shortened in its middle if it must be.
    return metrics.elidedText(kEllipsis + name, Qt::ElideMiddle, width);
}

QString ElidedLabel::shortened(int width) const {
    // The longest shortened text that still fits the line limit, by bisection on kept characters.
    const auto cut = [&](int keep) {
        if (mode_ == Qt::ElideMiddle) {
            const int head = (keep + 1) / 2;
            return fullText_.left(head) + kEllipsis + fullText_.right(keep - head);
        }
        if (mode_ == Qt::ElideLeft)
            return kEllipsis + fullText_.right(keep);
        return fullText_.left(keep) + kEllipsis;
    };
    int low = 0, high = int(fullText_.size());
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (linesNeeded(cut(mid), width) <= maxLines_)
            low = mid;
        else
            high = mid - 1;
    }
    return cut(low);
}

void ElidedLabel::relayout() {
    const int width = contentsRect().width();
    QString shown;
    int lines = 1;
    if (maxLines_ == 1 || width <= 0) {
        shown = maxLines_ == 1 ? fitted(width) : fullText_;
    } else {
        // One layout of the whole text tells whether it fits, how many lines it takes and, when it
        // fits, where they break.
        const QStringList wrapped = wrappedLines(fullText_, font(), width);
        const int needed = std::max(1, int(wrapped.size()));
        lines = std::min(maxLines_, needed);
        shown = needed <= maxLines_ ? fullText_ : shortened(width);
        // The label itself wraps at spaces only: a word longer than the width would run past its edge.
        if (!shown.contains(QLatin1Char('\n')))
            shown =
                (needed <= maxLines_ ? wrapped : wrappedLines(shown, font(), width)).join(QLatin1Char('\n'));
    }
    if (shown != QLabel::text() || shown.isEmpty())
        QLabel::setText(shown);
    // A new width, text, font or line limit that changes the number of lines changes the height
    // wanted: the layout asks again, or a wrapped line (a long name, a large font) is cut off below.
    if (lines != linesForWidth_) {
        linesForWidth_ = lines;
        updateGeometry();
    }
}

} // namespace kb
