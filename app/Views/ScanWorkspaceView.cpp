// The scan workspace's faces and panes.
#include "Views/ScanWorkspaceView.h"

#include "Stores/ScanStore.h"
#include "Views/ClipInspectorView.h"
#include "Views/ClipTableView.h"
#include "Views/EmptyStateView.h"
#include "Views/ProductionBottomBar.h"
#include "Views/ProductionPresetScanPicker.h"
#include "Views/ScanStatusView.h"
#include "Views/Theme.h"
#include "Views/WindowState.h"

#include <QCoreApplication>
#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

ScanWorkspaceView::ScanWorkspaceView(ScanStore& store, SettingsStore& settings, WindowState& window,
                                     QWidget* parent)
    : QWidget(parent), store_(store), faces_(new QStackedWidget), split_(new QSplitter(Qt::Horizontal)),
      mainPane_(new QWidget) {
    setObjectName(QStringLiteral("scanWorkspace"));
    emptyState_ = new EmptyStateView(store, settings);
    QWidget* presetPicker = new ProductionPresetScanPicker(settings);
    auto* clipTable = new ClipTableView(store, settings);
    inspector_ = new ClipInspectorView(store, settings);
    bottomBar_ = new ProductionBottomBar(store, settings, window);

    status_ = new ScanStatusView(store, settings, presetPicker);
    mainPane_->setObjectName(QStringLiteral("workspaceMainPane"));
    auto* main = new QVBoxLayout(mainPane_);
    main->setContentsMargins(ui::spacing::defaultPadding, ui::spacing::defaultPadding,
                             ui::spacing::defaultPadding, ui::spacing::defaultPadding);
    main->setSpacing(12);
    main->addWidget(status_);
    main->addWidget(clipTable, 1);

    inspector_->setMinimumWidth(inspectorMinimumWidth);
    inspector_->setMaximumWidth(inspectorMaximumWidth);
    split_->setObjectName(QStringLiteral("workspaceSplit"));
    split_->setChildrenCollapsible(false);
    split_->addWidget(mainPane_);
    split_->addWidget(inspector_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);

    // A window smaller than the empty state (a scaled display) scrolls it instead of squeezing it.
    emptyFace_ = new QScrollArea;
    emptyFace_->setObjectName(QStringLiteral("emptyStateScroll"));
    emptyFace_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to the card's controls, and the area scrolls to each.
    emptyFace_->setFocusPolicy(Qt::NoFocus);
    emptyFace_->setWidgetResizable(true);
    emptyFace_->setWidget(emptyState_);
    emptyFace_->viewport()->setBackgroundRole(QPalette::Window);
    faces_->addWidget(emptyFace_);
    // Likewise the panes: a window narrower than both side by side (a small screen, a large font)
    // scrolls them sideways rather than drawing one over the other.
    splitFace_ = new QScrollArea;
    splitFace_->setObjectName(QStringLiteral("workspaceSplitScroll"));
    splitFace_->setFrameShape(QFrame::NoFrame);
    splitFace_->setWidgetResizable(true);
    splitFace_->setWidget(split_);
    splitFace_->setFocusPolicy(Qt::NoFocus);
    splitFace_->viewport()->setBackgroundRole(QPalette::Window);
    faces_->addWidget(splitFace_);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("bottomBarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider_ = divider;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(faces_, 1);
    layout->addWidget(divider_);
    layout->addWidget(bottomBar_);

    for (auto signal :
         {&ScanStore::sourceChanged, &ScanStore::scanStateChanged, &ScanStore::inspectionChanged})
        connect(&store, signal, this, &ScanWorkspaceView::refresh);
    refresh();
}

bool ScanWorkspaceView::isShowingEmptyState() const {
    return faces_->currentWidget() == emptyFace_;
}

void ScanWorkspaceView::refresh() {
    faces_->setCurrentWidget(store_.sourceURL() ? splitFace_ : emptyFace_);
    const bool inspector = store_.isInspectorVisible();
    inspector_->setVisible(inspector);
    if (inspector && !inspectorWasVisible_) {
        // Opens at its ideal width where the main pane keeps the width its status line wants, else
        // narrower, down to its least; the main pane takes the rest, and only gives up more (down to
        // its own least) where the inspector would otherwise not fit. In a window not shown yet there
        // is no width to go by: it takes its ideal width, and the main pane what the window leaves it.
        const int main = mainPane_->minimumSizeHint().width();
        const QMargins margins = mainPane_->layout()->contentsMargins();
        const int wanted = std::max(main, status_->sizeHint().width() + margins.left() + margins.right());
        const int room = split_->width() - split_->handleWidth();
        int width = inspectorIdealWidth;
        if (split_->isVisible()) {
            width = std::clamp(room - wanted, inspectorMinimumWidth, inspectorIdealWidth);
            width = std::max(inspectorMinimumWidth, std::min(width, room - main));
        }
        const int total = std::max(room, main + width);
        split_->setSizes({total - width, width});
        // In a window too narrow for both panes the inspector opens scrolled into view: the panes
        // are laid out anew (the split widens, the area takes its new width), then it is scrolled to.
        QTimer::singleShot(0, this, [this] {
            if (!inspector_->isVisible())
                return;
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            splitFace_->ensureWidgetVisible(inspector_, 0, 0);
        });
    }
    inspectorWasVisible_ = inspector;
    const bool completed = store_.hasCompletedScan();
    divider_->setVisible(completed);
    bottomBar_->setVisible(completed);
}

} // namespace kb
