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
    // With the sidebar's 180 and the splitter handles, both panes fit a window of 960 (the
    // smallest a 1920 by 1080 screen at scale 2 allows); the window's 1040 leaves room to spare.
    static constexpr int mainPaneMinimumWidth = 460;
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
