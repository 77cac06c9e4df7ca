// Draws the clip table's "Clip" cell: the 72 x 40 thumbnail, then the file name (cut at its end)
// over the path (caption, secondary colour, cut in the middle). Other cells draw as plain text.
#pragma once

#include <QStyledItemDelegate>

namespace kb {

class ClipTableModel;
class ThumbnailCache;

class ClipCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 46;
    static constexpr QSize thumbnailSize{72, 40};
    static constexpr int spacing = 10;

    ClipCellDelegate(const ClipTableModel& model, ThumbnailCache& thumbnails, QObject* parent = nullptr);

    // The height of a row for the table's font: rowHeight, or more where a large font needs it for
    // the name over the path.
    static int rowHeightFor(const QFont& nameFont);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The name's line and the path's line below it, centred together on `area`: each as tall as its
    // font's drawn line (ui::textHeight), lineGap apart.
    static constexpr int lineGap = 2;
    static std::pair<QRect, QRect> textLines(const QRect& area, const QFont& nameFont, const QFont& pathFont);

    // The texts drawn in a cell `width` wide: the file name and the path, each on one line.
    static std::pair<QString, QString> elidedTexts(const QString& fileName, const QString& path, int width,
                                                   const QFont& nameFont, const QFont& pathFont);

private:
    const ClipTableModel& model_;
    ThumbnailCache& thumbnails_;
};

} // namespace kb
