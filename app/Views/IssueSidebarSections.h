// The sidebar's panels for the Issues section: the counts, the first errors, the first clips with
// notes (each opens its clip in the scan workspace; one list for the keyboard), or "No Issues".
#pragma once

#include <QWidget>

#include <vector>

namespace kb {

class IssuePreviewRow;
class PlainButton;
class ScanStore;
class SidebarMetricRow;
class SidebarSection;
class WindowState;

class IssueSidebarSections : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxErrorRows = 8;
    static constexpr int maxNoteRows = 10;

    IssueSidebarSections(ScanStore& store, WindowState& window, QWidget* parent = nullptr);

    void refresh();

private:
    ScanStore& store_;
    WindowState& window_;
    SidebarMetricRow* errors_;
    SidebarMetricRow* notes_;
    SidebarMetricRow* proxies_;
    SidebarSection* errorPanel_;
    std::vector<IssuePreviewRow*> errorRows_;
    SidebarSection* notePanel_;
    std::vector<PlainButton*> noteButtons_;
    std::vector<IssuePreviewRow*> noteRows_;
    SidebarSection* noIssues_;
};

} // namespace kb
