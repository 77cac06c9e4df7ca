// The "Clip" cell of the clip table.
#include "Views/ClipCellDelegate.h"

#include "Stores/ClipTableModel.h"
#include "Views/ClipThumbnailView.h"
#include "Views/Theme.h"
#include "Views/ThumbnailCache.h"

#include <QApplication>
#include <QPainter>

namespace kb {

namespace {

// The path on a selection fill: the selected text dimmed only as far as it still reads, so that it keeps
// the name's shade; where not even the full text colour reads, the nearest colour that does.
QColor pathOnSelection(const QColor& text, const QColor& fill) {
    // Opacity climbs from 0.75 in steps of 0.05, so the first colour that passes is the most
    // dimmed one that still has enough contrast.
    for (double opacity = 0.75; opacity < 1.0; opacity += 0.05)
        if (const QColor dimmed = ui::withOpacity(text, opacity);
            ui::contrastRatio(dimmed, fill) >= ui::textContrast)
            return dimmed;
    return ui::reaching(text, {fill}, ui::textContrast);
}

} // namespace

ClipCellDelegate::ClipCellDelegate(const ClipTableModel& model, ThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), thumbnails_(thumbnails) {}

int ClipCellDelegate::rowHeightFor(const QFont& nameFont) {
    // The 6 is spare height around the two lines. Text heights of 26 and 18 with the gap of 2 need
    // 52, while 20 and 15 need 43 and so get the usual 46.
    const int texts = ui::textHeight(nameFont) + lineGap + ui::textHeight(ui::font(ui::TextStyle::caption));
    return std::max(rowHeight, texts + 6);
}

std::pair<QRect, QRect> ClipCellDelegate::textLines(const QRect& area, const QFont& nameFont,
                                                    const QFont& pathFont) {
    const int nameHeight = ui::textHeight(nameFont), pathHeight = ui::textHeight(pathFont);
    // For an area 46 high starting at 0, the centre is 22; lines of 18 and 14 make a block of 34,
    // so the name starts at 5 and the path at 25.
    const int top = area.center().y() - (nameHeight + lineGap + pathHeight) / 2;
    return {QRect(area.left(), top, area.width(), nameHeight),
            QRect(area.left(), top + nameHeight + lineGap, area.width(), pathHeight)};
}

std::pair<QString, QString> ClipCellDelegate::elidedTexts(const QString& fileName, const QString& path,
                                                          int width, const QFont& nameFont,
                                                          const QFont& pathFont) {
    return {QFontMetrics(nameFont).elidedText(fileName, Qt::ElideRight, width),
            QFontMetrics(pathFont).elidedText(path, Qt::ElideMiddle, width)};
}

void ClipCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (index.column() != ClipTableModel::clipColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws just the item's panel here; the texts follow below, on two lines of their
    // own.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    // The row indexes the model's clip list directly, so the view must show that model in its own
    // order, without a sorting or filtering proxy between them. A row beyond the list gets only
    // its panel.
    const auto row = std::size_t(index.row());
    if (row >= model_.clips().size())
        return;
    const ClipMetadata& clip = model_.clips()[row];
    const QRect cell = option.rect.adjusted(4, 0, -4, 0);
    // The 1 makes up for the centre being rounded down: in a 46 pixel row the centre is 22, so the
    // thumbnail starts at 3 and leaves 3 pixels below it as well.
    const QRect thumb(QPoint(cell.left(), cell.center().y() - thumbnailSize.height() / 2 + 1), thumbnailSize);
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    // The image is requested in device pixels to stay sharp on dense screens: at a ratio of 2 that
    // is 144 x 80, painted into the same 72 x 40 rectangle.
    const QImage image = thumbnails_.thumbnail(clip, (QSizeF(thumbnailSize) * ratio).toSize());
    ClipThumbnailView::paint(*painter, thumb, clip, image, option.palette);

    // QRect::right() is the last pixel inside the rectangle, hence the 1 before the spacing is
    // added.
    const int textLeft = thumb.right() + 1 + spacing;
    const int width = cell.right() - textLeft;
    // In a very narrow column the thumbnail is drawn alone.
    if (width <= 0)
        return;
    const QFont nameFont = option.font;
    const QFont pathFont = ui::font(ui::TextStyle::caption);
    const auto [name, path] = elidedTexts(QString::fromStdString(clip.fileName),
                                          QString::fromStdString(clip.path), width, nameFont, pathFont);
    const auto [nameLine, pathLine] =
        textLines(QRect(textLeft, cell.top(), width, cell.height()), nameFont, pathFont);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor primary = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Never cut at the line's rectangle: a glyph of a fallback font (a Japanese file name) may stand
    // taller than the line's own font.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    // The view uses the same painter for other cells, so the font and pen set here must not
    // outlive this one.
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(primary);
    painter->drawText(nameLine, flags, name);
    painter->setFont(pathFont);
    painter->setPen(selected ? pathOnSelection(primary, opt.palette.color(QPalette::Highlight))
                             : ui::color(ui::ColorRole::secondary, opt.palette));
    painter->drawText(pathLine, flags, path);
    painter->restore();
}

QSize ClipCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeightFor(option.font));
    if (index.column() == ClipTableModel::clipColumn)
        size.setWidth(std::max(size.width(), thumbnailSize.width() + spacing + 8));
    return size;
}

} // namespace kb
