// Buttons laid out as one list, walked as a list by the keyboard, as a Linux file manager's lists
// are: the whole list is one Tab stop, at its stop row (the row last focused, else the one set with
// setStop, else the first shown); the arrow keys along the list walk its rows and stop at its ends,
// Home and End go to the first and the last row, and Return or Space press the focused row. A row
// hidden is never the stop. The mouse works on the rows as before.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;

namespace kb {

class KeyboardList : public QObject {
    Q_OBJECT
public:
    // A column of rows walked with Up and Down, or a row of them walked with Left and Right.
    explicit KeyboardList(Qt::Orientation orientation = Qt::Vertical, QObject* parent = nullptr);

    // Rows in the order the keys walk them.
    void add(QAbstractButton* row);
    // The row Tab enters the list at, while it is not hidden; a focus on another row moves to it.
    void setStop(QAbstractButton* row);
    // The row Tab enters the list at now; none while every row is hidden.
    QAbstractButton* stop() const;
    // Each row reached with the arrow keys is pressed as well: a row of tabs, where the focused tab is
    // the one shown.
    void setPressesOnMove(bool presses) { pressesOnMove_ = presses; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only the stop row takes Tab; the others are reached with the arrow keys.
    void placeStop();
    void moveTo(QAbstractButton* row);
    // The row `steps` from `row` among the rows not hidden, held at the ends.
    QAbstractButton* rowFrom(QAbstractButton* row, int steps) const;
    std::vector<QAbstractButton*> shownRows() const;

    Qt::Orientation orientation_;
    std::vector<QPointer<QAbstractButton>> rows_;
    QPointer<QAbstractButton> stop_;
    bool pressesOnMove_ = false;
};

} // namespace kb
