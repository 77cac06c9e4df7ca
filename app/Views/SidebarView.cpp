// The sidebar's layout, section rows and summary lines.
#include "Views/SidebarView.h"

#include "Stores/ScanStore.h"
#include "Views/IssueSidebarSections.h"
#include "Views/KeyboardList.h"
#include "Views/RefreshCoalescer.h"
#include "Views/ScanSidebarSections.h"
#include "Views/SidebarNavigationRow.h"
#include "Views/Theme.h"
#include "Views/WindowState.h"

#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

// Puts the section rows above a stack of two panel groups and keeps both in step with the scan
// store and the window state. A click on a row only writes the section to the window state; the
// highlight, the keyboard stop and the visible group follow from its change signal in
// followSection(). Store changes come through the coalescer to refresh(), which rewrites the
// summary lines and the visible group. Both paths ask for the effective section, so they agree on
// which group is shown.
SidebarView::SidebarView(ScanStore& store, WindowState& window, QWidget* parent)
    : QScrollArea(parent), store_(store), window_(window), panels_(new QStackedWidget),
      scanPanels_(new ScanSidebarSections(store, window)),
      issuePanels_(new IssueSidebarSections(store, window)), sections_(new KeyboardList(Qt::Vertical, this)),
      refresh_(new RefreshCoalescer([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("sidebar"));
    setWindowTitle(QStringLiteral("Reports"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to its lists, and the area scrolls to the focused row.
    setFocusPolicy(Qt::NoFocus);
    QPalette material = palette();
    // Window is the role that the automatic background fill paints with, so the material colour
    // shows only together with setAutoFillBackground().
    material.setColor(QPalette::Window, ui::color(ui::ColorRole::material));
    setPalette(material);
    setAutoFillBackground(true);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sidebarContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(8, 8, 8, 0);
    rows->setSpacing(4);
    for (AppSection section : allAppSections) {
        auto* row = new SidebarNavigationRow(section);
        connect(row, &SidebarNavigationRow::clicked, this,
                [this, section] { window_.setSelectedSection(section); });
        rows->addWidget(row);
        rows_.push_back(row);
        sections_->add(row);
    }
    layout->addLayout(rows);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(8, 0, 8, 0);
    dividerRow->addWidget(divider);
    layout->addLayout(dividerRow);

    panels_->setObjectName(QStringLiteral("sidebarPanels"));
    panels_->addWidget(scanPanels_);
    panels_->addWidget(issuePanels_);
    auto* panelsRow = new QVBoxLayout;
    panelsRow->setContentsMargins(12, 0, 12, 16);
    panelsRow->addWidget(panels_);
    layout->addLayout(panelsRow);
    layout->addStretch(1);
    // The scroll area takes ownership of the content and installs itself as its event filter,
    // which is how eventFilter() comes to see the content's layout requests.
    setWidget(content);

    refresh_->watch(store);
    connect(&window, &WindowState::selectedSectionChanged, this, &SidebarView::followSection);
    // No signal has arrived yet, so the first state is set by hand, once the rows and panels
    // exist. followSection() marks the row and picks the group; refresh() adds the summary lines,
    // which followSection() does not touch.
    followSection();
    refresh();
}

QString SidebarView::detail(AppSection section, const ScanStore& store) {
    if (section == AppSection::issues) {
        const auto errors = store.errors().size();
        const std::int64_t notes = store.clipWarningCount();
        // Both counts must be zero for the short text: no errors and 3 notes still reads "0
        // errors, 3 notes".
        if (errors == 0 && notes == 0)
            return QStringLiteral("No errors or notes");
        return QString::number(errors) + QStringLiteral(" errors, ") + QString::number(notes) +
               QStringLiteral(" notes");
    }
    // Tested before the empty list, so a scan that has found no clips yet shows its progress
    // instead of "No source selected".
    if (store.isScanning())
        return store.progressText();
    if (store.clips().empty())
        return QStringLiteral("No source selected");
    return QString::number(store.clips().size()) + QStringLiteral(" clips");
}

// Sideways scrolling is off, so anything wider than the view would be out of reach; the minimum
// therefore follows the content. The scroll bar's width is counted even while it is hidden, so its
// appearance cuts nothing off. Content 300 wide with a 14 wide bar and no frame needs 314, unless
// minimumSidebarWidth is larger. Before the content is set, its share is 0.
QSize SidebarView::minimumSizeHint() const {
    const int content = widget() ? widget()->minimumSizeHint().width() : 0;
    const int chrome = verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    return {std::max(minimumSidebarWidth, content + chrome), QScrollArea::minimumSizeHint().height()};
}

// The preferred width equals the minimum, so the sidebar asks for no more than its rows need.
QSize SidebarView::sizeHint() const {
    return {minimumSizeHint().width(), QScrollArea::sizeHint().height()};
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // The rows changed what they need: the splitter asks again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The event is passed on in every case, because the base class relies on this same filter to
    // follow the content's size.
    return QScrollArea::eventFilter(watched, event);
}

void SidebarView::refreshNow() {
    refresh_->flush();
}

// Gives null for a section outside allAppSections, the list the constructor makes the rows from.
SidebarNavigationRow* SidebarView::row(AppSection section) const {
    for (SidebarNavigationRow* row : rows_)
        if (row->section() == section)
            return row;
    return nullptr;
}

// Every row's summary is rewritten, selected or not, since both lines stay visible whichever group
// is shown.
void SidebarView::refresh() {
    for (SidebarNavigationRow* row : rows_)
        row->setDetail(detail(row->section(), store_));
    // Only the panels on screen are recounted; the other group catches up when it is shown.
    if (window_.effectiveSection() == AppSection::issues)
        issuePanels_->refresh();
    else
        scanPanels_->refresh();
}

void SidebarView::followSection() {
    const AppSection section = window_.effectiveSection();
    for (SidebarNavigationRow* row : rows_)
        row->setSelected(row->section() == section);
    // Tab comes to the section list at the section shown.
    sections_->setStop(row(section));
    if (section == AppSection::issues) {
        // The group is brought up to date before it is switched in, because refresh() passes it
        // over while it is hidden and its counts may be old.
        issuePanels_->refresh();
        panels_->setCurrentWidget(issuePanels_);
    } else {
        scanPanels_->refresh();
        panels_->setCurrentWidget(scanPanels_);
    }
}

} // namespace kb
