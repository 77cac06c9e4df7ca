// The main window's parts.
#include "Views/MainWindow.h"

#include "Views/ContentView.h"
#include "Views/FieldStyle.h"
#include "Views/FocusRing.h"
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
    resize(minimumSize());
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

void MainWindow::followSection() {
    // The title of the column in front: the issue list's, or the sidebar's.
    setWindowTitle(windowTitleFor(state_->effectiveSection() == AppSection::issues
                                      ? QStringLiteral("Issues & Notes")
                                      : QStringLiteral("Reports")));
}

} // namespace kb
