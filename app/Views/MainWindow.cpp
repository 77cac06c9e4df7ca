// The main window's parts.
#include "Views/MainWindow.h"

#include "Views/ContentView.h"
#include "Views/FieldStyle.h"
#include "Views/FocusRing.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/SidebarView.h"
#include "Views/ViewText.h"
#include "Views/WindowPlacement.h"
#include "Views/WindowState.h"

#include <QEvent>
#include <QLayout>
#include <QMenuBar>

#include <algorithm>

namespace kb {

MainWindow::MainWindow(ScanStore& store, SettingsStore& settings, Updater& updater,
                       MenuCommands::AppActions app, QWidget* parent)
    : QMainWindow(parent), state_(new WindowState(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    FocusRing::install();
    FieldStyle::install();
    content_ = new ContentView(store, settings, *state_);
    setCentralWidget(content_);
    menus_ = new MenuCommands(*menuBar(), store, settings, updater, std::move(app), this);
    // The minimum the panes need, unless the screen is smaller (a scaled display): then the screen.
    fitMinimumToContent();
    resize(openingSize());
    const int sidebar = content_->sidebarOpeningWidth();
    content_->setSizes({sidebar, std::max(0, width() - sidebar - content_->handleWidth())});
    connect(state_, &WindowState::selectedSectionChanged, this, &MainWindow::followSection);
    followSection();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The panes' minimum changes with what they show (the inspector, the report bar) and with the font.
    if (event->type() == QEvent::LayoutRequest)
        fitMinimumToContent();
    return handled;
}

void MainWindow::fitMinimumToContent() {
    const QSize content = layout() ? layout()->minimumSize() : QSize();
    fitMinimumToScreen(this, std::max(minimumWindowWidth, content.width()),
                       std::max(minimumWindowHeight, content.height()));
}

QSize MainWindow::openingSize() const {
    // The panes' own wishes: the sidebar beside the workspace's table (every column at its width,
    // eight rows) under its status line, with the report bar below. The scroll areas that hold the
    // panes cap what they ask for, so the panes are asked themselves; and only what does not change
    // with the session, so that every window opens at the same size on a screen.
    const ScanWorkspaceView* workspace = content_->workspace();
    const QSize pane = workspace->mainPane()->sizeHint();
    const int width = content_->sidebarOpeningWidth() + content_->handleWidth() + pane.width();
    const int height =
        menuBar()->sizeHint().height() + pane.height() + 1 + workspace->bottomBar()->sizeHint().height();
    return QSize(width, height).expandedTo(minimumSize()).boundedTo(roomOnScreen(this));
}

void MainWindow::followSection() {
    // The title of the column in front: the issue list's, or the sidebar's.
    setWindowTitle(windowTitleFor(state_->effectiveSection() == AppSection::issues
                                      ? QStringLiteral("Issues & Notes")
                                      : QStringLiteral("Reports")));
}

} // namespace kb
