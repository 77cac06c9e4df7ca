// The Scan section's detail: the empty state until a source folder is chosen, then the status line
// and clip table beside the inspector (shown on demand), with the production bar below once a scan
// has completed.
#pragma once

#include <QWidget>

class QSplitter;
class QScrollArea;
class QStackedWidget;

namespace kb {

class ScanStatusView;
class ScanStore;
class SettingsStore;
class WindowState;

class ScanWorkspaceView : public QWidget {
    Q_OBJECT
public:
    // The inspector's widths. The main pane's least is what its rows need in their narrowest
    // arrangement (the status line's controls one under another, the Clip column at its least), so
    // that in a small window the inspector takes its room from the table.
    static constexpr int inspectorMinimumWidth = 260;
    static constexpr int inspectorIdealWidth = 380;
    static constexpr int inspectorMaximumWidth = 460;

    ScanWorkspaceView(ScanStore& store, SettingsStore& settings, WindowState& window,
                      QWidget* parent = nullptr);

    bool isShowingEmptyState() const;
    ScanStatusView* status() const { return status_; }
    QWidget* mainPane() const { return mainPane_; }
    QWidget* inspector() const { return inspector_; }
    QWidget* bottomBar() const { return bottomBar_; }

private:
    void refresh();

    ScanStore& store_;
    QStackedWidget* faces_;
    QWidget* emptyState_;
    QScrollArea* emptyFace_; // holds the empty state
    QScrollArea* splitFace_; // holds the panes
    QSplitter* split_;
    QWidget* mainPane_;
    ScanStatusView* status_;
    QWidget* inspector_;
    QWidget* divider_;
    QWidget* bottomBar_;
    bool inspectorWasVisible_ = false;
};

} // namespace kb
