// The sidebar's panels for the Scan section: the scan's status, totals over the clips and the
// first clips, each of which opens its clip in the inspector; the clips are one list for the keyboard.
#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace kb {

class ElidedLabel;
class ScanStore;
class SidebarClipRow;
class SidebarMetricRow;
class SidebarSection;
class Spinner;
class WindowState;

class ScanSidebarSections : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxClipRows = 18;

    ScanSidebarSections(ScanStore& store, WindowState& window, QWidget* parent = nullptr);

    // Reads the store afresh; the sidebar calls it on (coalesced) store changes.
    void refresh();

private:
    ScanStore& store_;
    WindowState& window_;
    Spinner* spinner_;
    ElidedLabel* progress_;
    ElidedLabel* source_;
    SidebarMetricRow* clips_;
    SidebarMetricRow* duration_;
    SidebarMetricRow* size_;
    SidebarMetricRow* proxies_;
    SidebarSection* clipPanel_;
    std::vector<SidebarClipRow*> clipRows_;
    QLabel* moreClips_;
};

} // namespace kb
