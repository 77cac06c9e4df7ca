// The scan workspace's clip table: a view over the scan store's clip model (rows change in place,
// the model is reset only when a scan starts), its selection bound both ways to the store's
// selection, a context menu of actions on the selection, double-click to show a clip's details and
// the bare space bar or Return for the quick preview. The keys work as in a file list: the cursor
// follows a selection made elsewhere (a clip picked in the sidebar), the first up or down key with
// nothing selected selects the cursor's row (the first row on entering the table), Home and End, with
// or without Ctrl, select the first and the last clip, and no key that moves between rows moves the
// table sideways. The Clip column keeps its width where the table has room for it and narrows to the
// table's width where it has not (a narrow window, the inspector beside it), so that the clips' names
// stay in view; the other columns then lie beyond it, a sideways scroll away. A width the user gives
// the column by hand is kept. The cursor's row, in view, stays in view as the table grows shorter.
#pragma once

#include <QTableView>

// moc cannot parse the standard library's concepts, which the identifier's header pulls in.
#ifndef Q_MOC_RUN
#include "Support/Uuid.h"

#include <optional>
#include <vector>
#endif

class QTimer;

namespace kb {

class ScanStore;
class SettingsStore;
class ThumbnailCache;

class ClipTableView : public QTableView {
    Q_OBJECT
public:
    ClipTableView(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);

    // The context menu as it would open now (enabled states read from the store); the caller owns it.
    QMenu* makeContextMenu();
    ThumbnailCache& thumbnails() const { return *thumbnails_; }

    // Selections up to this size ask for their stills at once; larger ones (a select-all of a
    // whole card) this many clips per turn of the event loop, so the table stays responsive.
    static constexpr std::size_t stillRequestBatch = 256;
    bool isAskingForStills() const;

    // The Clip column's width where the table has room, and the least it narrows to.
    int clipColumnIdealWidth() const;
    int clipColumnLeastWidth() const;
    // As wide as all its columns and as tall as eight rows; at least as wide as the Clip column at its
    // least.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void selectionFromView();
    void selectionFromStore();
    // Puts the cursor on the first selected row, unless it is on a selected row already.
    void cursorFromSelection();
    // Moves the cursor as the view does (a later Shift+arrow extends from here), with `command`.
    void placeCursor(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);
    // The column the cursor keeps when it moves to another row: its own, else the first one shown.
    int cursorColumn() const;
    // Shows the details of `row`, else of the selected row; nothing without either.
    void showDetailsAt(int row);
    void askForStills();
    void askForMoreStills();
    void fitClipColumn();

    ScanStore& store_;
    SettingsStore& settings_;
    ThumbnailCache* thumbnails_;
    bool syncingSelection_ = false;
    std::optional<QItemSelectionModel::SelectionFlags> placingCursor_;
    std::vector<Uuid> pendingStills_;
    std::size_t nextPendingStill_ = 0;
    QTimer* stillTimer_;
    bool fittingClipColumn_ = false;
    bool clipColumnSizedByUser_ = false;
};

} // namespace kb
