// The main window's leading column: a row per section with its summary line, then the panels of
// the section in force. Everything shown is read from the scan session; the section belongs to
// the window. The section rows are one list for the keyboard (KeyboardList.h), as the panels' are.
#pragma once

#include "Views/AppSection.h"

#include <QScrollArea>

#include <vector>

class QStackedWidget;

namespace kb {

class IssueSidebarSections;
class KeyboardList;
class RefreshCoalescer;
class ScanSidebarSections;
class ScanStore;
class SidebarNavigationRow;
class WindowState;

class SidebarView : public QScrollArea {
    Q_OBJECT
public:
    SidebarView(ScanStore& store, WindowState& window, QWidget* parent = nullptr);

    // The summary line under each section's title.
    static QString detail(AppSection section, const ScanStore& store);

    // Redraws now instead of after the coalescing interval.
    void refreshNow();

    static constexpr int minimumSidebarWidth = 180;
    // At least minimumSidebarWidth, and as wide as the rows need (a large font, long counts), so
    // they are never cut at the side: the sidebar does not scroll sideways.
    QSize minimumSizeHint() const override;
    // That minimum: every window's sidebar opens at the same width, whatever the session shows.
    // The panels' wish (the clip names of a scan, which the rows elide) would open a window made
    // after a scan with a wider sidebar than the first.
    QSize sizeHint() const override;

    SidebarNavigationRow* row(AppSection section) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void followSection();

    ScanStore& store_;
    WindowState& window_;
    std::vector<SidebarNavigationRow*> rows_;
    QStackedWidget* panels_;
    ScanSidebarSections* scanPanels_;
    IssueSidebarSections* issuePanels_;
    KeyboardList* sections_; // the section rows, one Tab stop
    RefreshCoalescer* refresh_;
};

} // namespace kb
