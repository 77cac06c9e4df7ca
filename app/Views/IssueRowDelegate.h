// Draws the issue list's rows: a section header, or the tinted symbol beside the title, a
// subtitle of up to two lines cut in the middle, and the messages.
#pragma once

#include <QStyledItemDelegate>

namespace kb {

class IssueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kb
