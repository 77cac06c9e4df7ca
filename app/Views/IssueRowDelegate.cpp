// The issue rows' drawing and measuring.
#include "Views/IssueRowDelegate.h"

#include "Views/IconRegistry.h"
#include "Views/IssueListModel.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QTextLayout>

namespace kb {

namespace {

// Measures and paints the rows of the issue list. Both paths turn a row into the same text blocks
// and wrap them with the same function at the same width, so the height that sizeHint() reports
// fits what paint() draws. A change to fonts, gaps or wrapping therefore has to reach both.
// Headers take a separate, shorter path, and measured sizes are cached because wrapping is the
// costly part.
constexpr int kSideInset = 12;
constexpr int kRowPadding = 4;
constexpr int kIconWidth = 18;
constexpr int kIconGap = 12;
// The gap between two blocks, such as title and subtitle; the lines within one block follow each
// other without it.
constexpr int kLineGap = 5;

// One block of text laid out in `width`: its lines, at most `maxLines` (0 = any).
struct Block {
    QString text;
    QFont font;
    QColor colour;
    int maxLines = 0;
    // Read only when maxLines cuts the block.
    Qt::TextElideMode elide = Qt::ElideNone;
};

// The insets, icon column and gap take 54 pixels, so a 400-pixel row leaves 346 for text. Rows of
// 94 pixels or less get the floor of 40, which keeps the wrapping width positive even for an empty
// rectangle.
int textWidth(const QRect& rect) {
    return std::max(40, rect.width() - 2 * kSideInset - kIconWidth - kIconGap);
}

// The lines of `block` in `width`, shortened in the middle when a line limit cuts it.
QStringList linesOf(const Block& block, int width) {
    QStringList lines;
    QTextLayout layout(block.text, block.font);
    QTextOption option;
    // Breaks inside a word when no boundary fits, so a long path without spaces still stays within
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set first: it decides how much text the line takes, and so its start
        // and length and where the next line begins.
        line.setLineWidth(width);
        lines << block.text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (block.maxLines > 0 && lines.size() > block.maxLines) {
        // Keep the first line's start and the last line's end; shorten what lies between.
        const QFontMetrics metrics(block.font);
        // Wrapping leaves unused space at line ends, so four average characters are held back from
        // the total. With a width of 300, two lines and 7-pixel characters, the text is cut to 572
        // pixels rather than 600.
        lines = QStringList{metrics.elidedText(block.text, block.elide,
                                               width * block.maxLines - metrics.averageCharWidth() * 4)};
        QStringList wrapped;
        QTextLayout again(lines.front(), block.font);
        again.setTextOption(option);
        again.beginLayout();
        // The shortened text may still wrap into more lines than allowed; stopping at the limit
        // keeps the row's height bounded.
        for (QTextLine line = again.createLine(); line.isValid() && wrapped.size() < block.maxLines;
             line = again.createLine()) {
            line.setLineWidth(width);
            wrapped << lines.front().mid(line.textStart(), line.textLength());
        }
        again.endLayout();
        return wrapped;
    }
    return lines;
}

// Gives the title, the subtitle if there is one, then each message, in the order they are drawn.
// An empty subtitle yields no block, so it costs neither a line nor a gap.
std::vector<Block> blocksOf(const QModelIndex& index) {
    std::vector<Block> blocks;
    blocks.push_back({index.data(Qt::DisplayRole).toString(), ui::font(ui::TextStyle::headline),
                      ui::color(ui::ColorRole::primary), 0, Qt::ElideNone});
    if (const QString subtitle = index.data(IssueListModel::SubtitleRole).toString(); !subtitle.isEmpty())
        blocks.push_back({subtitle, ui::font(ui::TextStyle::caption), ui::color(ui::ColorRole::secondary), 2,
                          Qt::ElideMiddle});
    for (const QString& message : index.data(IssueListModel::MessagesRole).toStringList())
        blocks.push_back(
            {message, ui::font(ui::TextStyle::body), ui::color(ui::ColorRole::secondary), 0, Qt::ElideNone});
    return blocks;
}

bool isHeader(const QModelIndex& index) {
    return index.data(IssueListModel::KindRole).toInt() == int(IssueListModel::Kind::header);
}

QFont headerFont() {
    return ui::font(ui::TextStyle::subheadline, QFont::DemiBold);
}

} // namespace

// Looks the size up by everything that sets it: width, texts and kind. The row number is not part
// of the key, so a row that moves keeps its entry and equal rows share one. Symbol and tint are
// left out because they do not change the height.
QSize IssueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Keeps neighbouring fields apart, so that "ab" with "c" and "a" with "bc" give different
    // keys.
    const QChar separator(0x1f);
    const QString key = QString::number(option.rect.width()) + separator + index.data().toString() +
                        separator + index.data(IssueListModel::SubtitleRole).toString() + separator +
                        index.data(IssueListModel::MessagesRole).toStringList().join(separator) + separator +
                        QString::number(index.data(IssueListModel::KindRole).toInt());
    if (const auto known = sizes_.constFind(key); known != sizes_.constEnd())
        return *known;
    // Each new width adds entries while the old ones stay, so the cache is emptied once it has
    // grown past this limit.
    if (sizes_.size() > 100'000)
        sizes_.clear();
    const QSize size = measure(option, index);
    sizes_.insert(key, size);
    return size;
}

// Adds the padding, the lines of each block and a gap before every block but the first. With line
// heights of 16, 13 and 15, a title, a two-line subtitle and a one-line message give 8 + 16 + 5 +
// 26 + 5 + 15 = 75.
QSize IssueRowDelegate::measure(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (isHeader(index))
        return {option.rect.width(), QFontMetrics(headerFont()).height() + 14};
    const int width = textWidth(option.rect);
    int height = 2 * kRowPadding;
    bool first = true;
    for (const Block& block : blocksOf(index)) {
        height += (first ? 0 : kLineGap) + int(linesOf(block, width).size()) * ui::textHeight(block.font);
        first = false;
    }
    // At least 28 pixels, so that the symbol, which starts 6 pixels down, fits beside a short
    // title.
    return {option.rect.width(), std::max(height, kIconWidth + 2 * kRowPadding + 2)};
}

void IssueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (isHeader(index)) {
        painter->setFont(headerFont());
        painter->setPen(ui::color(ui::ColorRole::secondary));
        painter->drawText(rect.adjusted(kSideInset, 6, -kSideInset, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
        painter->restore();
        return;
    }
    // The base class's paint() is not called, so the selection is drawn here, before the symbol
    // and texts that lie on it.
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::color(ui::ColorRole::quaternary));
        painter->drawRoundedRect(QRectF(rect.adjusted(4, 0, -4, 0)), 6, 6);
    }
    const QColor tint = index.data(IssueListModel::TintRole).value<QColor>();
    // Asked for at the device's pixel ratio, so the symbol stays sharp on scaled displays.
    const QPixmap icon = IconRegistry::pixmap(index.data(IssueListModel::SymbolRole).toString(), 16, tint,
                                              painter->device()->devicePixelRatioF());
    // The extra pixel centres the 16-pixel symbol in its 18-pixel column.
    painter->drawPixmap(rect.left() + kSideInset + 1, rect.top() + kRowPadding + 2, icon);
    const int left = rect.left() + kSideInset + kIconWidth + kIconGap;
    // Must be the width measure() used; a narrower one could wrap into more lines than the row has
    // height for.
    const int width = textWidth(rect);
    int y = rect.top() + kRowPadding;
    bool first = true;
    for (const Block& block : blocksOf(index)) {
        if (!first)
            y += kLineGap;
        first = false;
        painter->setFont(block.font);
        painter->setPen(block.colour);
        // Each line as tall as the font draws it, so the last row of pixels (an underscore) is kept.
        const int lineHeight = ui::textHeight(block.font);
        for (const QString& line : linesOf(block, width)) {
            painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }
    painter->restore();
}

} // namespace kb
