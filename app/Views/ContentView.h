// The root of a main window: the sidebar beside a detail column that shows the scan workspace or
// the issue list, following the window's section.
#pragma once

#include <QSplitter>

class QStackedWidget;

namespace kb {

class IssueListView;
class ScanStore;
class ScanWorkspaceView;
class SettingsStore;
class SidebarView;
class WindowState;

class ContentView : public QSplitter {
    Q_OBJECT
public:
    ContentView(ScanStore& store, SettingsStore& settings, WindowState& window, QWidget* parent = nullptr);

    SidebarView* sidebar() const { return sidebar_; }
    ScanWorkspaceView* workspace() const { return workspace_; }
    IssueListView* issueList() const { return issueList_; }
    // The detail column's current view: the workspace or the issue list.
    QWidget* detail() const;
    // The width the sidebar opens at: its own least, and no less than its ordinary width grown with
    // the font, so that a large font's section details are not cut.
    int sidebarOpeningWidth() const;

private:
    void followSection();

    WindowState& window_;
    SidebarView* sidebar_;
    QStackedWidget* detail_;
    ScanWorkspaceView* workspace_;
    IssueListView* issueList_;
};

} // namespace kb
