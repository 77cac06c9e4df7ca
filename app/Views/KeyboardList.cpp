// The keyboard's walk through a list of buttons.
#include "Views/KeyboardList.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

namespace kb {

// Makes a group of buttons act as one Tab stop that the arrow keys, Home and End move through. An
// event filter on each row turns a key into a target row, and giving that row the focus comes back
// through the filter as a FocusIn that makes it the new stop. Rows are held by guarded pointers,
// so a destroyed button reads as null and is skipped.
KeyboardList::KeyboardList(Qt::Orientation orientation, QObject* parent)
    : QObject(parent), orientation_(orientation) {}

void KeyboardList::add(QAbstractButton* row) {
    rows_.emplace_back(row);
    row->installEventFilter(this);
    placeStop();
}

// Makes `row` the stop; a null or hidden one falls back to the first shown row. The focus is moved
// directly and not through moveTo(), so no row is clicked. Focus outside the list stays where it
// is.
void KeyboardList::setStop(QAbstractButton* row) {
    stop_ = row;
    placeStop();
    // The focus on another row goes to the stop, as a list's cursor follows a row chosen with the
    // mouse: the keys go on from there, and Tab leaves the list from there.
    QAbstractButton* to = stop();
    if (!to || to->hasFocus())
        return;
    for (const QPointer<QAbstractButton>& other : rows_)
        if (other && other->hasFocus()) {
            to->setFocus(Qt::OtherFocusReason);
            break;
        }
}

// Asks whether the row itself is hidden, not whether it can be seen: rows inside a hidden page
// still count, so the stop survives while the page is away.
std::vector<QAbstractButton*> KeyboardList::shownRows() const {
    std::vector<QAbstractButton*> shown;
    for (const QPointer<QAbstractButton>& row : rows_)
        if (row && !row->isHidden())
            shown.push_back(row);
    return shown;
}

// Falls back to the first shown row without changing stop_, so a chosen row that is hidden for a
// while can be the stop again when it returns. Null when no row is shown.
QAbstractButton* KeyboardList::stop() const {
    if (stop_ && !stop_->isHidden() && std::ranges::find(rows_, stop_) != rows_.end())
        return stop_;
    const std::vector<QAbstractButton*> shown = shownRows();
    return shown.empty() ? nullptr : shown.front();
}

void KeyboardList::placeStop() {
    const QAbstractButton* tabStop = stop();
    for (const QPointer<QAbstractButton>& row : rows_) {
        if (!row)
            continue;
        // Only the Tab bit changes, so a row that takes the focus by click still does when it is
        // not the stop.
        const int policy =
            row == tabStop ? row->focusPolicy() | Qt::TabFocus : row->focusPolicy() & ~Qt::TabFocus;
        if (policy != row->focusPolicy())
            row->setFocusPolicy(Qt::FocusPolicy(policy));
    }
}

// The target is clamped, so the walk does not wrap around: from the last of five rows, one step on
// gives index 5, cut back to 4. A row that is not shown counts as the first.
QAbstractButton* KeyboardList::rowFrom(QAbstractButton* row, int steps) const {
    const std::vector<QAbstractButton*> shown = shownRows();
    if (shown.empty())
        return nullptr;
    const auto at = std::ranges::find(shown, row);
    const auto index = at == shown.end() ? 0 : at - shown.begin();
    return shown[std::size_t(std::clamp<std::ptrdiff_t>(index + steps, 0, std::ssize(shown) - 1))];
}

// A row that already has the focus returns early, so pressing End on the last row does not click
// it again.
void KeyboardList::moveTo(QAbstractButton* row) {
    if (!row || row->hasFocus())
        return;
    row->setFocus(Qt::TabFocusReason);
    // A scrolled list brings the row into view, as Tab does.
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up);
            area && area->widget() && area->widget()->isAncestorOf(row)) {
            area->ensureWidgetVisible(row, 0, 8);
            break;
        }
    if (pressesOnMove_)
        row->click();
}

bool KeyboardList::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<QAbstractButton*>(watched);
    if (!row)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // Runs however the focus arrived, by mouse, Tab or setFocus(), so Tab later returns to the
        // row used last.
        stop_ = row;
        placeStop();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // The stop may just have been hidden, or the first row to show may need to become it.
        placeStop();
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys can carry the keypad modifier, on macOS even from the main keyboard, so it
        // does not count as one.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool vertical = orientation_ == Qt::Vertical;
        const bool reversed = !vertical && row->layoutDirection() == Qt::RightToLeft;
        int steps = 0;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (vertical)
                steps = key->key() == Qt::Key_Down ? 1 : -1;
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Right steps forward and Left back; in a right-to-left layout they swap, so Left
            // gives 1 there.
            if (!vertical)
                steps = (key->key() == Qt::Key_Right) != reversed ? 1 : -1;
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!plain)
                return false;
            // The count includes hidden rows, so it reaches past either end, and rowFrom() clamps
            // it to the first or last shown row.
            steps = key->key() == Qt::Key_End ? int(rows_.size()) : -int(rows_.size());
            break;
        default:
            return false;
        }
        // Any other arrow, or one with a modifier, does nothing: a button would leave the list with it
        // for the next control.
        if (steps != 0 && plain)
            moveTo(rowFrom(row, steps));
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace kb
