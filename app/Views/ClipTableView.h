// The scan workspace's clip table: a view over the scan store's clip model (rows change in place,
// the model is reset only when a scan starts), its selection bound both ways to the store's
// selection, a context menu of actions on the selection, double-click to show a clip's details and
// the bare space bar for the quick preview.
#pragma once

#include <QTableView>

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void selectionFromView();
    void selectionFromStore();
    // Shows the details of `row`, else of the selected row; nothing without either.
    void showDetailsAt(int row);

    ScanStore& store_;
    SettingsStore& settings_;
    ThumbnailCache* thumbnails_;
    bool syncingSelection_ = false;
};

} // namespace kb
