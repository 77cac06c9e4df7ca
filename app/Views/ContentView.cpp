// The main window's two columns.
#include "Views/ContentView.h"

#include "Views/IssueListView.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/SidebarView.h"
#include "Views/Theme.h"
#include "Views/WindowState.h"

#include <QStackedWidget>

#include <algorithm>

namespace kb {

// Puts the sidebar beside a stack holding both the workspace and the issue list. The two pages are
// built once and stay alive, so a change of section in the window state only switches which one is
// on top.
ContentView::ContentView(ScanStore& store, SettingsStore& settings, WindowState& window, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), window_(window), sidebar_(new SidebarView(store, window)),
      detail_(new QStackedWidget), workspace_(new ScanWorkspaceView(store, settings, window)),
      issueList_(new IssueListView(store)) {
    setObjectName(QStringLiteral("contentView"));
    // Dragging the handle stops at a column's minimum width instead of hiding the column.
    setChildrenCollapsible(false);
    detail_->setObjectName(QStringLiteral("detailColumn"));
    detail_->addWidget(workspace_);
    detail_->addWidget(issueList_);
    addWidget(sidebar_);
    addWidget(detail_);
    // With factors 0 and 1 the detail column takes the width a growing window adds, and the
    // sidebar keeps its own.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // The sidebar's minimum width is its own (its rows' need, at least 180).
    connect(&window, &WindowState::selectedSectionChanged, this, &ContentView::followSection);
    // The signal reports later changes only, so the section already selected is applied here.
    followSection();
}

int ContentView::sidebarOpeningWidth() const {
    // The larger wins: a hint of 210 against a scaled minimum of 240 opens at 240.
    return std::max(sidebar_->sizeHint().width(), ui::scaledToFont(SidebarView::minimumSidebarWidth));
}

QWidget* ContentView::detail() const {
    return detail_->currentWidget();
}

void ContentView::followSection() {
    // No section selected shows the workspace, as Scan does.
    detail_->setCurrentWidget(window_.effectiveSection() == AppSection::issues
                                  ? static_cast<QWidget*>(issueList_)
                                  : static_cast<QWidget*>(workspace_));
}

} // namespace kb
