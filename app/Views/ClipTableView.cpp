// The clip table view and its wiring to the scan store.
#include "Views/ClipTableView.h"

#include "Stores/ClipTableModel.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/ClipCellDelegate.h"
#include "Views/ClipColorProfileMenu.h"
#include "Views/ClipDesqueezeMenu.h"
#include "Views/ClipLUTMenu.h"
#include "Views/Theme.h"
#include "Views/ThumbnailCache.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace kb {

ClipTableView::ClipTableView(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QTableView(parent), store_(store), settings_(settings), thumbnails_(new ThumbnailCache(400, this)),
      stillTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("clipTable"));
    setModel(store.clipModel());
    setItemDelegate(new ClipCellDelegate(*store.clipModel(), *thumbnails_, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false); // the i-th row is always the i-th clip
    setShowGrid(false);
    setAlternatingRowColors(true);
    ui::setReadableSelection(this);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ClipCellDelegate::rowHeightFor(font()));
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // Room for the thumbnail and a file name; the other columns keep the default width. Both grow
    // with a large font, and no column is narrower than its title.
    QHeaderView* header = horizontalHeader();
    header->setDefaultSectionSize(ui::scaledToFont(header->defaultSectionSize()));
    header->resizeSection(ClipTableModel::clipColumn, clipColumnIdealWidth());
    for (int column = 0; column < header->count(); ++column)
        header->resizeSection(column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == ClipTableModel::clipColumn && !fittingClipColumn_)
            clipColumnSizedByUser_ = true;
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the table for the next control; the arrow keys move between rows.
    setTabKeyNavigation(false);

    connect(thumbnails_, &ThumbnailCache::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ClipTableView::selectionFromView);
    connect(&store, &ScanStore::selectionChanged, this, [this] {
        selectionFromStore();
        store_.updateInspectionFromSelection();
        askForStills();
    });
    stillTimer_->setInterval(0);
    connect(stillTimer_, &QTimer::timeout, this, &ClipTableView::askForMoreStills);
    // A reset (a new scan) empties the view's selection; rows added later take the store's again.
    connect(store.clipModel(), &QAbstractItemModel::modelReset, this, &ClipTableView::selectionFromStore);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { showDetailsAt(index.row()); });
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this] { showDetailsAt(-1); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewport()->mapToGlobal(at));
    });
    selectionFromStore();
}

int ClipTableView::clipColumnIdealWidth() const {
    return std::max(ui::scaledToFont(280), horizontalHeader()->sectionSizeHint(ClipTableModel::clipColumn));
}

int ClipTableView::clipColumnLeastWidth() const {
    // The thumbnail and about a dozen characters of the name beside it.
    const int text = fontMetrics().averageCharWidth() * 12;
    return std::min(clipColumnIdealWidth(),
                    8 + ClipCellDelegate::thumbnailSize.width() + 1 + ClipCellDelegate::spacing + text);
}

QSize ClipTableView::sizeHint() const {
    const QHeaderView* header = horizontalHeader();
    const int frame = 2 * frameWidth();
    return {header->length() + frame + verticalScrollBar()->sizeHint().width(),
            header->sizeHint().height() + 8 * verticalHeader()->defaultSectionSize() + frame};
}

QSize ClipTableView::minimumSizeHint() const {
    return {clipColumnLeastWidth() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(),
            QTableView::minimumSizeHint().height()};
}

void ClipTableView::resizeEvent(QResizeEvent* event) {
    // The viewport's new size (a scroll area's resize events are its viewport's). The cursor's row,
    // whole in view before, stays in view in a shorter table (the inspector opened beside it takes
    // the status line's room, and that line then takes the table's), without moving sideways.
    const QModelIndex current = currentIndex();
    const auto wholeIn = [&](int height) {
        const int top = rowViewportPosition(current.row());
        return top >= 0 && top + rowHeight(current.row()) <= height;
    };
    const bool wasInView = current.isValid() && wholeIn(event->oldSize().height());
    QTableView::resizeEvent(event);
    fitClipColumn();
    if (wasInView && !wholeIn(viewport()->height())) {
        const int sideways = horizontalScrollBar()->value();
        scrollTo(current);
        horizontalScrollBar()->setValue(sideways);
    }
}

void ClipTableView::fitClipColumn() {
    if (clipColumnSizedByUser_)
        return;
    const int width = std::clamp(viewport()->width(), clipColumnLeastWidth(), clipColumnIdealWidth());
    if (width == columnWidth(ClipTableModel::clipColumn))
        return;
    fittingClipColumn_ = true;
    setColumnWidth(ClipTableModel::clipColumn, width);
    fittingClipColumn_ = false;
}

void ClipTableView::selectionFromView() {
    if (syncingSelection_)
        return;
    std::set<Uuid> ids;
    const auto& clips = store_.clips();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && std::size_t(row) < clips.size())
                ids.insert(clips[std::size_t(row)].id);
    syncingSelection_ = true;
    store_.setSelectedClipIDs(std::move(ids));
    syncingSelection_ = false;
}

void ClipTableView::selectionFromStore() {
    if (syncingSelection_)
        return;
    const auto& selected = store_.selectedClipIDs();
    const auto& clips = store_.clips();
    // Runs of selected rows become one range each, so a select-all of the store is one range.
    QItemSelection selection;
    const int columns = model()->columnCount() - 1;
    int runStart = -1;
    for (int row = 0; row <= int(clips.size()); ++row) {
        const bool isSelected = row < int(clips.size()) && selected.contains(clips[std::size_t(row)].id);
        if (isSelected && runStart < 0)
            runStart = row;
        if (!isSelected && runStart >= 0) {
            selection.select(model()->index(runStart, 0), model()->index(row - 1, columns));
            runStart = -1;
        }
    }
    syncingSelection_ = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    cursorFromSelection();
    syncingSelection_ = false;
}

void ClipTableView::cursorFromSelection() {
    const QItemSelection selection = selectionModel()->selection();
    const QModelIndex current = currentIndex();
    if (selection.isEmpty() || (current.isValid() && selectionModel()->isRowSelected(current.row())))
        return;
    int first = model()->rowCount();
    for (const QItemSelectionRange& range : selection)
        first = std::min(first, range.top());
    // The selection stays as it is, and so does the table's sideways position.
    const int sideways = horizontalScrollBar()->value();
    placeCursor(model()->index(first, cursorColumn()), QItemSelectionModel::NoUpdate);
    horizontalScrollBar()->setValue(sideways);
}

void ClipTableView::placeCursor(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    placingCursor_ = command;
    setCurrentIndex(index);
    placingCursor_.reset();
}

int ClipTableView::cursorColumn() const {
    if (const QModelIndex current = currentIndex(); current.isValid())
        return current.column();
    return std::max(0, columnAt(0));
}

void ClipTableView::askForStills() {
    const auto& selected = store_.selectedClipIDs();
    if (selected.size() <= stillRequestBatch) {
        pendingStills_.clear();
        stillTimer_->stop();
        store_.ensureThumbnailsForSelection(settings_);
        return;
    }
    pendingStills_.assign(selected.begin(), selected.end());
    nextPendingStill_ = 0;
    stillTimer_->start();
}

void ClipTableView::askForMoreStills() {
    const auto& selected = store_.selectedClipIDs();
    const std::size_t end = std::min(pendingStills_.size(), nextPendingStill_ + stillRequestBatch);
    for (; nextPendingStill_ < end; ++nextPendingStill_) {
        const Uuid& id = pendingStills_[nextPendingStill_];
        if (selected.contains(id)) // a clip deselected meanwhile is left alone
            store_.ensureThumbnails(id, settings_);
    }
    if (nextPendingStill_ >= pendingStills_.size()) {
        stillTimer_->stop();
        pendingStills_.clear();
    }
}

bool ClipTableView::isAskingForStills() const {
    return stillTimer_->isActive();
}

void ClipTableView::showDetailsAt(int row) {
    const auto& clips = store_.clips();
    if (row < 0) {
        const QModelIndexList rows = selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        const QModelIndex current = selectionModel()->currentIndex();
        row = current.isValid() && selectionModel()->isRowSelected(current.row()) ? current.row()
                                                                                  : rows.front().row();
    }
    if (row < 0 || std::size_t(row) >= clips.size())
        return;
    store_.showDetails(clips[std::size_t(row)].id);
}

void ClipTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Below the last row there is no index and Qt reports nothing; the selected row's clip is shown.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        showDetailsAt(-1);
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void ClipTableView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Return on a row does what Space does (the window's Return, its Scan key, never gets it here).
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, event->modifiers(), QStringLiteral(" "),
                        event->isAutoRepeat());
        keyPressEvent(&space);
        event->accept();
        return;
    }
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier && selectionModel()->hasSelection()) {
        store_.quickLookSelection();
        event->accept();
        return;
    }
    const bool stepKey =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!stepKey && key != Qt::Key_Home && key != Qt::Key_End) {
        QTableView::keyPressEvent(event);
        return;
    }
    // These keys go from row to row and keep the table's sideways position: scrolling the cursor's
    // cell into view would move the table sideways as well.
    const int sideways = horizontalScrollBar()->value();
    if (stepKey && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && !selectionModel()->hasSelection() &&
        model()->rowCount() > 0) {
        // Qt would move the cursor on before selecting: the first key selects the row the cursor
        // stands on, the first row when the table has just been entered.
        const QModelIndex current = currentIndex();
        placeCursor(current.isValid() ? current : model()->index(0, cursorColumn()),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
    } else {
        QTableView::keyPressEvent(event);
    }
    horizontalScrollBar()->setValue(sideways);
}

QModelIndex ClipTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A table moves Home and End along the row (with Ctrl to a corner cell); a list of clips moves to
    // its first and its last clip.
    if ((action == MoveHome || action == MoveEnd) && model()->rowCount() > 0)
        return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, cursorColumn());
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags ClipTableView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (placingCursor_)
        return *placingCursor_;
    // Ctrl+Home and Ctrl+End select as Home and End do, where Ctrl would only move the cursor.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<const QKeyEvent*>(event);
        if ((press->key() == Qt::Key_Home || press->key() == Qt::Key_End) &&
            (press->modifiers() & Qt::ControlModifier)) {
            const QKeyEvent withoutControl(QEvent::KeyPress, press->key(),
                                           press->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &withoutControl);
        }
    }
    return QTableView::selectionCommand(index, event);
}

QMenu* ClipTableView::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("clipTableContextMenu"));
    const bool anySelected = !store_.selectedClipIDs().empty();
    QAction* quickLook =
        menu->addAction(QStringLiteral("&Quick Look"), this, [this] { store_.quickLookSelection(); });
    quickLook->setEnabled(store_.canQuickLookSelection());
    QAction* open =
        menu->addAction(QStringLiteral("&Open"), this, [this] { store_.openSelection(settings_); });
    open->setEnabled(store_.canOpenSelectionInDefaultApplication());
    menu->addSeparator();
    QAction* details =
        menu->addAction(QStringLiteral("&Details"), this, [this] { store_.showDetailsForSelection(); });
    details->setEnabled(anySelected);
    QAction* regenerate = menu->addAction(QStringLiteral("&Regenerate Preview"), this,
                                          [this] { store_.regenerateThumbnailsForSelection(settings_); });
    regenerate->setEnabled(store_.canRegeneratePreviewSelection());
    menu->addSeparator();
    menu->addMenu(new ClipColorProfileMenu(store_, settings_, menu));
    menu->addSeparator();
    menu->addMenu(new ClipLUTMenu(store_, settings_, menu));
    menu->addSeparator();
    menu->addMenu(new ClipDesqueezeMenu(store_, menu));
    return menu;
}

} // namespace kb
