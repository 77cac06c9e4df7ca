// Draws the issue list's rows: a section header, or the tinted symbol beside the title, a
// subtitle of up to two lines cut in the middle, and the messages.
#pragma once

#include <QHash>
#include <QSize>
#include <QStyledItemDelegate>

namespace kb {

class IssueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The list lays out every row again whenever rows come or go; measuring wrapped text is what
    // that costs, so sizes are kept by row text and width.
    mutable QHash<QString, QSize> sizes_;
};

} // namespace kb
